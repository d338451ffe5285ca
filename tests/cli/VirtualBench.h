#pragma once

// velq-cli in this process on the scripted line and hand-driven time: the
// whole program (options, commands, their polls and pauses) against simulated
// modules that come and go on a port, with no real wait anywhere.
//
//     VirtualBench bench;
//     bench.Plug(7, 0, MakeModule());            // on COM7 from the start
//     const auto run = bench.Cli({"--port", "COM7", "read", "id"});

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/Lines.h"
#include "cli/ModuleRequests.h"
#include "modbus/FrameCodec.h"
#include "sim/SimModule.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace velq::test {

struct BenchRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    bool cutOff = false;  // still running after the bench's limit: ended by SIGINT
};

class VirtualBench final : public cli::Lines {
  public:
    // A module on the bench: the simulated one, and what the test does with
    // its replies.
    struct Module {
        std::unique_ptr<sim::SimModule> sim;
        std::uint32_t pluggedAt = 0;
        // Sees each request the module heard and its reply; may change or
        // drop it (nothing: silence) or hold it back (delayMs).
        std::function<std::optional<Bytes>(const Bytes& request, std::optional<Bytes> reply,
                                           std::uint32_t& delayMs)>
            filter;
        std::vector<Bytes> heard;  // every request that reached it at its line settings
        std::vector<std::uint32_t> heardAt;
        std::vector<std::optional<Bytes>> replied;  // what went out for each
    };

    VirtualBench() {
        m_lib.NotifyArrivals(m_vt);
        m_lib.onWrite = [this](int port, const Bytes& written) { Heard(port, written); };
        // velq.conf in a folder of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
    }
    ~VirtualBench() override { m_lib.onWrite = nullptr; }

    static sim::ModuleConfig Factory(std::uint32_t seed) {
        sim::ModuleConfig config;
        config.rebootKey = 0x55AA;
        config.resetKey = 0xA55A;
        config.seed = seed;
        return config;
    }

    // The module on COMport from tick `at` on, in place of the one before;
    // powered up a while before, so it listens from then.
    Module& Plug(int port, std::uint32_t at, const sim::ModuleConfig& config) {
        if (!m_ports.count(port)) {
            m_lib.AddPort(port);
            m_ports[port];
        }
        auto module = std::make_unique<Module>();
        module->sim = std::make_unique<sim::SimModule>(config, static_cast<sim::Millis>(at) - 1000);
        module->pluggedAt = at;
        m_ports[port].push_back(std::move(module));
        return *m_ports[port].back();
    }
    // The module on the port at tick now, if any.
    Module* At(int port, std::uint32_t now) {
        Module* on = nullptr;
        for (auto& m : m_ports[port])
            if (m->pluggedAt <= now)
                on = m.get();
        return on;
    }

    // [System] of velq.conf, key=value lines.
    void Conf(const std::string& system) {
        QDir().mkpath(m_home.path() + QStringLiteral("/velq"));
        QFile conf(m_home.path() + QStringLiteral("/velq/velq.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write(QByteArray("[System]\n") + system.c_str() + "\n");
    }
    std::string File(const std::string& name) const {
        return (m_home.path() + QStringLiteral("/") + QString::fromStdString(name)).toStdString();
    }

    // A run still going after limitMs of hand-driven time gets a SIGINT, as
    // an operator would end a command that waits for ever.
    BenchRun Cli(const std::vector<std::string>& args, std::uint32_t limitMs = 600000) {
        QStringList arguments{QStringLiteral("velq-cli")};
        for (const std::string& a : args)
            arguments << QString::fromStdString(a);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        BenchRun run;
        m_deadline = NowMs() + limitMs;
        m_cutOff = false;
        // Not owned here: the program's own lines are this bench.
        run.exitCode =
            cli::RunCli(arguments, out, err, std::shared_ptr<cli::Lines>(this, [](cli::Lines*) {}));
        run.cutOff = m_cutOff;
        run.out = Read(out);
        run.err = Read(err);
        return run;
    }

    VirtualTime& Time() { return m_vt; }
    ScriptedSerialBackend& Serial() { return m_lib; }

    // cli::Lines
    std::variant<std::unique_ptr<cli::ModuleRequests>, cli::OpenFailure> Open(
        const cli::LineOptions& options) override {
        const int port = options.port.mid(3).toInt();
        auto opened = cli::ModuleLink::OpenOn(m_lib, port, m_vt, m_vt, options);
        if (auto* failure = std::get_if<cli::OpenFailure>(&opened))
            return *failure;
        return std::make_unique<cli::ModuleRequests>(
            std::move(std::get<std::unique_ptr<cli::ModuleLink>>(opened)), options, [this] {
                const bool more = m_vt.AdvanceToNextTick(60000);
                CutOffWhenOverdue();
                return more;
            });
    }
    std::int64_t NowMs() const override { return m_vt.TickCount(); }
    void WaitUntil(std::int64_t ms, Wait) override {
        if (ms > NowMs())
            m_vt.Advance(static_cast<std::uint32_t>(ms - NowMs()));
        CutOffWhenOverdue();
    }

  private:
    void CutOffWhenOverdue() {
        if (!m_cutOff && NowMs() > m_deadline) {
            m_cutOff = true;
            std::raise(SIGINT);  // the command's own handler takes it
        }
    }

    static std::string Read(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            s.append(buf, n);
        std::fclose(f);
        return s;
    }

    void Heard(int port, const Bytes& frame) {
        const std::uint32_t now = m_vt.TickCount();
        Module* m = At(port, now);
        if (!m)
            return;
        sim::SimModule& module = *m->sim;
        // At another rate the module hears only noise.
        const sim::ObservedLine seen{m_lib.CurrentBaud(port), false};
        if (!module.Listening(now) || !sim::LineMatches(module.Active(), seen))
            return;
        m->heard.push_back(frame);
        m->heardAt.push_back(now);
        const auto outcome = module.Handle(frame, seen, now);
        std::optional<Bytes> reply = outcome.reply;
        std::uint32_t delayMs = 5;
        if (m->filter)
            reply = m->filter(frame, reply, delayMs);
        m->replied.push_back(reply);
        std::uint32_t endsIn = delayMs;
        if (reply) {
            m_lib.PeerSendsIn(port, delayMs, *reply);
            endsIn += static_cast<std::uint32_t>(sim::CharTimeMs(module.Active()) *
                                                 static_cast<double>(reply->size())) +
                      1;
        }
        if (outcome.restart)
            module.PowerUp(static_cast<sim::Millis>(now + endsIn));
    }

    std::int64_t m_deadline = 0;
    bool m_cutOff = false;
    QTemporaryDir m_home;
    VirtualTime m_vt;
    ScriptedSerialBackend m_lib{m_vt};
    std::map<int, std::vector<std::unique_ptr<Module>>> m_ports;
};

}  // namespace velq::test
