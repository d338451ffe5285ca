#pragma once

namespace velq {

// The line a port was opened with, to open it again the same way.
struct LineChoice {
    int port = 0;
    int baud = 0;
    int stopIndex = 0;
    int parityIndex = 0;
};

}  // namespace velq
