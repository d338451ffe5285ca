#pragma once

namespace velq {

// The detection engine: scans ports 1..16 through a list of rates with a probe.
class cAutoComm {
public:
    cAutoComm();
    ~cAutoComm();
};

}  // namespace velq
