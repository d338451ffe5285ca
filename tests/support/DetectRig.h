#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/WindowHooks.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"
#include "tests/support/LineRig.h"

// Readable failure messages for monitor lines.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velq::test {

// The probe the window sends: read 5 registers from 0 at station 0, with its CRC.
inline const Bytes kProbe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

// A module's answer to the probe: five registers 1..5, with its CRC.
inline Bytes ProbeReply() {
    Bytes r{0x00, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0, 0};
    GetCRC(r, 13, r[13], r[14]);
    return r;
}

// What the window gives a scan: its port object polled from its own timer,
// and Timer1 with the request cycle attached first, as the window is built.
// Members are declared so that everything outlives what borrows it.
struct DetectRig : LineRig {
    std::vector<QString> monitor;
    WindowHooks hooks;
    std::unique_ptr<RequestCycle> cycle;

    DetectRig() {
        comm.InitObject(pollTimer);
        hooks.AddMonitorLine = [this](const QString& text) { monitor.push_back(text); };
        hooks.MessageBox = [](const QString&, const QString&, MsgIcon) {};
        cycle = std::make_unique<RequestCycle>(comm, timer1);
    }

    // A module on port that answers the probe, after delayMs, only at rate.
    void ModuleAt(int port, long rate, std::uint32_t delayMs = 20) {
        lib.onWrite = [this, port, rate, delayMs](int p, const Bytes& written) {
            if (p == port && lib.CurrentBaud(p) == rate && written == kProbe)
                lib.PeerSendsIn(p, delayMs, ProbeReply());
        };
    }
};

}  // namespace velq::test
