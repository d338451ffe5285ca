#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "session/Session.h"
#include "sim/SimModule.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace velq::test {

// A session on the scripted line and hand-driven time, without a window, and
// simulated modules behind scripted ports: every frame written to a module's
// port is answered as the module would, after replyDelayMs, at the module's
// own rate only (the simulated module keeps its stored 9600).
struct SessionRig {
    struct Module {
        int port = 0;
        long baud = 9600;
        sim::SimModule sim;
        std::uint32_t replyDelayMs = 20;
        int requests = 0;
    };

    explicit SessionRig(const SystemSettings& settings = {}) : session(lib, vt, vt, settings) {
        lib.onWrite = [this](int port, const Bytes& written) { Heard(port, written); };
        session.Start();
    }
    ~SessionRig() { lib.onWrite = nullptr; }

    // A module on port at baud (the port is added to the line).
    Module& AddModule(int port, long baud = 9600) {
        lib.AddPort(port);
        sim::ModuleConfig config;
        // Powered up a while ago, so it listens from the start.
        modules.push_back(Module{
            port, baud, sim::SimModule(config, static_cast<sim::Millis>(vt.TickCount()) - 1000)});
        return modules.back();
    }

    void Heard(int port, const Bytes& written) {
        frames.push_back(written);
        for (Module& m : modules) {
            if (m.port != port || lib.CurrentBaud(port) != m.baud)
                continue;
            ++m.requests;
            // The rate was checked here; the module hears its own settings.
            const auto outcome =
                m.sim.Handle(written, sim::ObservedLine{9600, false}, vt.TickCount());
            if (outcome.reply)
                lib.PeerSendsIn(port, m.replyDelayMs, *outcome.reply);
        }
    }

    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    std::deque<Module> modules;
    std::vector<Bytes> frames;  // every frame written, on any port
    Session session;
};

}  // namespace velq::test
