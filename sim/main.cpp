// velq-sim: a simulated VELQ module on a pseudo-terminal. This file is the
// line: timing, the terminal and signals. The module itself is SimModule.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "modbus/FrameCodec.h"
#include "sim/FaultInjector.h"
#include "sim/PortLink.h"
#include "sim/PtyLine.h"
#include "sim/RequestFramer.h"
#include "sim/SimBus.h"
#include "sim/SimModule.h"
#include "sim/SimOptions.h"

using namespace velq;
using namespace velq::sim;

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_powerCycle = 0;

void OnStop(int) {
    g_stop = 1;
}
void OnPowerCycle(int) {
    g_powerCycle = 1;
}

class Line {
  public:
    Line(const SimOptions& options, PtyLine& pty)
        : m_options(options),
          m_pty(pty),
          m_bus(options.module, options.faults, options.stations, options.clashes, 0),
          m_announce(m_bus.Size(), false),
          m_start(std::chrono::steady_clock::now()) {}

    // Runs until a signal ends it or the line vanishes; the exit code.
    int Run(const sigset_t& waitMask);
    void Announce() const;
    void Announce(std::size_t member) const;

  private:
    double Now() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
            .count();
    }
    static Millis Ms(double t) { return static_cast<Millis>(std::floor(t)); }
    void Log(double t, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    void OnBytes(const std::uint8_t* p, std::size_t n, double now);
    void EndOfSilence(double now);
    void Process(const Bytes& frame, double now);
    void Flush(double now);

    const SimOptions& m_options;
    PtyLine& m_pty;
    SimBus m_bus;
    std::vector<bool> m_announce;  // say the line settings once the module listens again
    std::chrono::steady_clock::time_point m_start;

    struct Due {
        double at;
        std::uint8_t byte;
    };
    std::deque<Due> m_out;
    Bytes m_rx;
    double m_lastRx = 0;
    bool m_discarding = false;  // too long without a pause: noise until silence
};

void Line::Log(double t, const char* format, ...) const {
    if (m_options.quiet)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_options.monotonic) {
        // The module keeps its own time from start-up; only the log is shifted.
        const double start =
            std::chrono::duration<double, std::milli>(m_start.time_since_epoch()).count();
        std::fprintf(stderr, "%.6f %s\n", (start + t) / 1000.0, text);
    } else {
        std::fprintf(stderr, "%10.3f %s\n", t / 1000.0, text);
    }
}

void Line::Announce() const {
    for (std::size_t i = 0; i < m_bus.Size(); ++i)
        Announce(i);
}

void Line::Announce(std::size_t member) const {
    std::printf("velq-sim: answering at %s\n", Describe(m_bus.At(member).module.Active()).c_str());
    std::fflush(stdout);
}

void Line::OnBytes(const std::uint8_t* p, std::size_t n, double now) {
    if (!m_bus.Listening(Ms(now))) {
        Log(now, "ignored %zu bytes while restarting", n);
        return;
    }
    if ((!m_rx.empty() || m_discarding) && now - m_lastRx >= RequestGapMs(m_bus.Timing()))
        EndOfSilence(now);
    m_lastRx = now;
    if (m_discarding)
        return;
    m_rx.insert(m_rx.end(), p, p + n);

    // A request whose length is known is taken without waiting for the gap,
    // as long as its CRC holds; otherwise the silence decides.
    while (true) {
        const std::size_t len = ExpectedRequestLength(m_rx);
        if (len == 0 || m_rx.size() < len)
            break;
        const Bytes frame(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(len));
        if (!CheckCRC(frame, static_cast<std::int16_t>(len)))
            break;
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<std::ptrdiff_t>(len));
        Process(frame, now);
    }
    if (m_rx.size() > kMaxFrame) {
        Log(now, "rx %zu bytes without a pause: dropped", m_rx.size());
        m_rx.clear();
        m_discarding = true;
    }
}

void Line::EndOfSilence(double now) {
    m_discarding = false;
    if (m_rx.empty())
        return;
    const Bytes frame = std::move(m_rx);
    m_rx.clear();
    Process(frame, now);
}

void Line::Process(const Bytes& frame, double now) {
    Log(now, "rx %s", GetHEXString(frame).c_str());
    const bool bus = m_bus.Size() > 1;
    struct Sent {
        std::size_t member;
        std::vector<ReplyPiece> pieces;
        std::string faults;
        bool restart;
    };
    std::vector<Sent> sent;
    std::vector<LineSettings> before;
    for (std::size_t i = 0; i < m_bus.Size(); ++i) {
        SimBus::Member& member = m_bus.At(i);
        before.push_back(member.module.Active());
        SimModule::Outcome outcome = member.module.Handle(frame, m_pty.Observe(), Ms(now));
        const std::string who =
            bus ? "station " + std::to_string(before.back().station) + ": " : std::string();
        if (!outcome.reply) {
            // On a bus nearly every module is silent for every request;
            // saying so for each would bury the traffic.
            if (!bus)
                Log(now, "   no reply: %s", outcome.note.c_str());
            continue;
        }
        if (!outcome.note.empty())
            Log(now, "   %s%s", who.c_str(), outcome.note.c_str());
        std::string faults;
        const Bytes reply = *outcome.reply;
        std::vector<ReplyPiece> pieces = member.faults.Shape(std::move(*outcome.reply), faults);
        if (pieces.empty())
            Log(now, "%stx dropped: %s", who.c_str(), GetHEXString(reply).c_str());
        sent.push_back({i, std::move(pieces), std::move(faults), outcome.restart});
    }

    // Modules that answer the same request start together, so their bytes
    // land on the line on top of each other.
    std::vector<ReplyPiece> pieces;
    std::string faults;
    std::vector<Bytes> together;
    for (Sent& s : sent) {
        if (s.pieces.empty())
            continue;
        if (together.empty()) {
            pieces = s.pieces;
            faults = s.faults;
        }
        Bytes joined;
        for (const ReplyPiece& piece : s.pieces)
            joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        together.push_back(std::move(joined));
    }
    if (together.size() > 1) {
        const Millis pause = pieces.front().pauseMs;
        pieces = {ReplyPiece{pause, Overlap(together)}};
        faults = std::to_string(together.size()) + " modules at once";
    }

    // The reply goes out at the settings the request came in at, even when it
    // resets them.
    double t = std::max(now, m_out.empty() ? now : m_out.back().at) +
               static_cast<double>(m_options.responseDelayMs);
    const double charMs = CharTimeMs(before.empty() ? m_bus.Timing() : before.front());
    for (const ReplyPiece& piece : pieces) {
        t += static_cast<double>(piece.pauseMs);
        Log(now, "tx %s%s%s%s", GetHEXString(piece.bytes).c_str(), faults.empty() ? "" : " (",
            faults.c_str(), faults.empty() ? "" : ")");
        for (std::uint8_t b : piece.bytes) {
            m_out.push_back({t, b});
            t += charMs;
        }
    }
    for (const Sent& s : sent) {
        SimModule& module = m_bus.At(s.member).module;
        if (s.restart) {
            module.PowerUp(static_cast<Millis>(std::ceil(t)));
            m_announce[s.member] = true;
        } else if (module.Active() != before[s.member]) {
            m_announce[s.member] = true;  // the reset key took effect at once
        }
    }
}

void Line::Flush(double now) {
    std::uint8_t chunk[256];
    std::size_t n = 0;
    while (!m_out.empty() && m_out.front().at <= now && n < sizeof chunk) {
        chunk[n++] = m_out.front().byte;
        m_out.pop_front();
    }
    if (n == 0)
        return;
    const ssize_t written = write(m_pty.Fd(), chunk, n);
    // A line does not wait for a listener: what the far side cannot take is lost.
    if (written < static_cast<ssize_t>(n))
        Log(now, "line full: %zu bytes lost",
            n - static_cast<std::size_t>(std::max<ssize_t>(0, written)));
    if (m_options.monotonic && m_out.empty())
        Log(Now(), "tx end");
}

int Line::Run(const sigset_t& waitMask) {
    while (!g_stop) {
        double now = Now();
        if (m_options.faults.vanishAfterMs >= 0 && now >= m_options.faults.vanishAfterMs) {
            Log(now, "vanished");
            std::printf("velq-sim: vanished\n");
            std::fflush(stdout);
            return 0;
        }
        if (g_powerCycle) {
            g_powerCycle = 0;
            for (std::size_t i = 0; i < m_bus.Size(); ++i) {
                m_bus.At(i).module.PowerUp(Ms(now));
                m_announce[i] = true;
            }
            m_out.clear();
            m_rx.clear();
            m_discarding = false;
            Log(now, "power cycle");
        }
        Flush(now);
        if ((!m_rx.empty() || m_discarding) && now - m_lastRx >= RequestGapMs(m_bus.Timing()))
            EndOfSilence(now);
        for (std::size_t i = 0; i < m_bus.Size(); ++i) {
            if (m_announce[i] && m_bus.At(i).module.Listening(Ms(now))) {
                m_announce[i] = false;
                Announce(i);
            }
        }

        // Sleep until the next thing is due: a byte to send, the end of a
        // request, the module listening again, or the line vanishing.
        double next = -1;
        const auto until = [&next](double at) { next = next < 0 ? at : std::min(next, at); };
        if (!m_out.empty())
            until(m_out.front().at);
        if (!m_rx.empty() || m_discarding)
            until(m_lastRx + RequestGapMs(m_bus.Timing()));
        for (std::size_t i = 0; i < m_bus.Size(); ++i)
            if (m_announce[i])
                until(static_cast<double>(m_bus.At(i).module.ListenFrom()));
        if (m_options.faults.vanishAfterMs >= 0)
            until(static_cast<double>(m_options.faults.vanishAfterMs));
        timespec wait{};
        timespec* timeout = nullptr;
        if (next >= 0) {
            const double ms = std::max(0.0, next - Now());
            wait.tv_sec = static_cast<time_t>(ms / 1000);
            wait.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
            timeout = &wait;
        }
        pollfd pfd{m_pty.Fd(), POLLIN, 0};
        const int ready = ppoll(&pfd, 1, timeout, &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "velq-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready == 0)
            continue;
        if (pfd.revents & POLLIN) {
            std::uint8_t buf[512];
            ssize_t n;
            while ((n = read(m_pty.Fd(), buf, sizeof buf)) > 0)
                OnBytes(buf, static_cast<std::size_t>(n), Now());
        } else if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            std::fprintf(stderr, "velq-sim: the terminal failed\n");
            return 1;
        }
    }
    Log(Now(), "stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const SystemSettings defaults{};
    auto parsed = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc),
                                  defaults.RebootKey, defaults.ResetKey);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "velq-sim: %s (see velq-sim --help)\n", error->c_str());
        return 2;
    }
    const SimOptions options = std::get<SimOptions>(parsed);
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("velq-sim %s\n", VELQ_VERSION);
        return 0;
    }

    // Signals only arrive inside ppoll, so the loop sees them between steps.
    sigset_t handled, waitMask;
    sigemptyset(&handled);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&handled, s);
    sigprocmask(SIG_BLOCK, &handled, &waitMask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigdelset(&waitMask, s);
    struct sigaction stop {
    }, cycle{}, ignore{};
    stop.sa_handler = OnStop;
    cycle.sa_handler = OnPowerCycle;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
    sigaction(SIGUSR1, &cycle, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);

    PtyLine pty;
    std::string error;
    if (!pty.Open(options.module.line, error)) {
        std::fprintf(stderr, "velq-sim: %s\n", error.c_str());
        return 1;
    }
    PortLink link;
    std::string notice;
    if (options.com != 0 &&
        !link.Create(options.com, pty.FarPath(), options.force, error, notice)) {
        std::fprintf(stderr, "velq-sim: %s\n", error.c_str());
        return 1;
    }
    if (!notice.empty())
        std::fprintf(stderr, "velq-sim: %s\n", notice.c_str());
    if (options.com != 0)
        std::printf("velq-sim: %s as COM%d (%s)\n", pty.FarPath().c_str(), options.com,
                    link.Path().c_str());
    else
        std::printf("velq-sim: %s\n", pty.FarPath().c_str());

    Line line(options, pty);
    line.Announce();
    const int code = line.Run(waitMask);
    link.Remove();
    pty.Close();
    return code;
}
