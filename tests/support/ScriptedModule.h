#pragma once

#include <functional>
#include <optional>

#include "serial/Bytes.h"
#include "sim/SimModule.h"
#include "tests/support/WindowFixture.h"

namespace velq {

// The simulated module behind a window fixture's scripted port: every frame
// the window writes to that port is answered as the module would, after
// replyDelayMs. A filter may change or drop a reply (return nothing: silence).
class ScriptedModule {
  public:
    ScriptedModule(WindowFixture& f, int port, sim::ModuleConfig config = DefaultConfig())
        // Powered up a while ago, so it listens from the start.
        : module(config, static_cast<sim::Millis>(f.time.TickCount()) - 1000),
          m_f(f),
          m_port(port) {
        f.serial.onWrite = [this](int p, const Bytes& written) { Heard(p, written); };
    }
    ~ScriptedModule() { m_f.serial.onWrite = nullptr; }
    ScriptedModule(const ScriptedModule&) = delete;
    ScriptedModule& operator=(const ScriptedModule&) = delete;

    static sim::ModuleConfig DefaultConfig() {
        sim::ModuleConfig config;
        config.rebootKey = 0x55AA;
        config.resetKey = 0xA55A;
        return config;
    }

    sim::SimModule module;
    std::uint32_t replyDelayMs = 20;
    // Sees each request and the module's reply; may replace or drop it.
    std::function<std::optional<Bytes>(const Bytes& request, std::optional<Bytes> reply)> filter;
    int requests = 0;

  private:
    void Heard(int port, const Bytes& written) {
        if (port != m_port)
            return;
        ++requests;
        const sim::ObservedLine seen{9600, false};
        auto outcome = module.Handle(written, seen, m_f.time.TickCount());
        std::optional<Bytes> reply = outcome.reply;
        if (filter)
            reply = filter(written, reply);
        if (reply)
            m_f.PeerSends(port, *reply, replyDelayMs);
    }

    WindowFixture& m_f;
    int m_port;
};

}  // namespace velq
