// velq-sim: a simulated VELQ module on a pseudo-terminal and on TCP ports.
// This file is the line: timing, the terminal, the sockets and signals. The
// module itself is SimModule.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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
#include <memory>
#include <string>
#include <vector>

#include "config/SystemSettings.h"
#include "modbus/FrameCodec.h"
#include "modbus/MbapFrame.h"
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

// Connections a port keeps waiting while it serves one client.
constexpr int kListenBacklog = 64;
// Replies a client may leave unread (or ask for ahead of the line) before it
// is let go: a client that sends requests and never reads its answers would
// otherwise hold them all in memory.
constexpr std::size_t kMaxUnreadReplies = 1u << 20;

// Signal handlers may write this type, and volatile makes the loop read it afresh. Once set it is
// not cleared: Run sees it at the next turn of its loop and returns 0.
volatile std::sig_atomic_t g_stop = 0;
// Run clears this before it acts on it, so several SIGUSR1 that arrive before that turn count as
// one power cycle.
volatile std::sig_atomic_t g_powerCycle = 0;

// Setting a flag is all that is done here, since a handler may not call printf, allocate or touch
// the sockets.
void OnStop(int) {
    g_stop = 1;
}
void OnPowerCycle(int) {
    g_powerCycle = 1;
}

// Where the module hears requests and sends replies: the pseudo-terminal, or
// one TCP client of a gateway port. Each has its own receive buffer and its
// own queue of bytes due to go out.
struct Link {
    enum class Kind { Terminal, RtuOverTcp, ModbusTcp };
    Kind kind = Kind::Terminal;
    int fd = -1;
    std::string name;  // "127.0.0.1:40312" for a client

    // A byte and the moment it may leave, in milliseconds since the Line was built.
    struct Due {
        double at;
        std::uint8_t byte;
    };
    // Flush stops at the first byte that is not yet due, so due times must not fall from front to
    // back. Process keeps to this by starting each reply no earlier than the last byte queued.
    std::deque<Due> out;
    Bytes rx;
    // Measures the pause that ends a request. It stays put while the module restarts, whereas
    // lastHeard moves with every read and serves the idle limit.
    double lastRx = 0;
    double lastHeard = 0;     // a client's last byte, or its accept
    bool discarding = false;  // too long without a pause: noise until silence

    bool Network() const { return kind != Kind::Terminal; }
    // Drops replies not yet sent and any half-received request, but keeps the descriptor and the
    // times, so a client stays connected across a power cycle.
    void Reset() {
        out.clear();
        rx.clear();
        discarding = false;
    }
};

// A TCP port that takes one client at a time; the next waits in the backlog
// until the one before has gone.
struct Listener {
    ListenPort::Kind kind = ListenPort::Kind::RtuOverTcp;
    int fd = -1;
    std::string address;  // "127.0.0.1:5020", "[::1]:502"
    // Null while the port is free. The pointer owns the Link but not its descriptor, which Drop or
    // the end of main has to close.
    std::unique_ptr<Link> client;
};

// An IPv6 host is put in brackets so that its own colons cannot be confused with the one before
// the port. Any family other than AF_INET6 is read as IPv4.
std::string AddressText(const sockaddr_storage& sa) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (sa.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        return std::string("[") + host + "]:" + std::to_string(port);
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(sa);
    inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    port = ntohs(in4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

// Opens a listening socket on bind:port; false with error set.
bool OpenListener(const std::string& bind, const ListenPort& wanted, Listener& l,
                  std::string& error) {
    // Large enough for either family, and zeroed so that the fields not set below start out as
    // zero.
    sockaddr_storage sa{};
    socklen_t len = 0;
    // A colon appears in every IPv6 address and in no dotted IPv4 one, so it is enough to pick the
    // family.
    const bool v6 = bind.find(':') != std::string::npos;
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(sa);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(wanted.port);
        inet_pton(AF_INET6, bind.c_str(), &in6.sin6_addr);
        len = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(sa);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(wanted.port);
        inet_pton(AF_INET, bind.c_str(), &in4.sin_addr);
        len = sizeof in4;
    }
    // Non-blocking, so that accept4 returns at once if the waiting client has gone between ppoll
    // and the call; a blocking accept would hold up the whole line.
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    // Lets the simulator be started again on the same port while connections of the last run are
    // still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (v6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), len) != 0 ||
        listen(fd, kListenBacklog) != 0) {
        // The message is built before close, which could overwrite errno.
        error = "cannot listen on " + bind + ":" + std::to_string(wanted.port) + ": " +
                std::strerror(errno);
        close(fd);
        return false;
    }
    // Asks for the address really bound: with port 0 the system has picked one, and the caller
    // prints it from here. The Listener is filled in after everything has succeeded, so a failure
    // leaves it as it was.
    sockaddr_storage bound{};
    socklen_t boundLen = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen);
    l.kind = wanted.kind;
    l.fd = fd;
    l.address = AddressText(bound);
    return true;
}

// One thread does everything through Run: it sends what is due, closes requests that ended in
// silence, then sleeps in ppoll and reads. All times are milliseconds since m_start, as double on
// the line and as whole Millis for the modules. The options, listeners and terminals are borrowed
// and must outlive this object.
class Line {
  public:
    Line(const SimOptions& options, PtyLine* pty, std::vector<Listener>& listeners, PtyLine* tap)
        : m_options(options),
          m_pty(pty),
          m_tapPty(tap),
          m_listeners(listeners),
          m_bus(options.module, options.faults, options.stations, options.clashes, 0),
          m_announce(m_bus.Size(), false),
          m_start(std::chrono::steady_clock::now()) {
        if (pty) {
            m_terminal.kind = Link::Kind::Terminal;
            m_terminal.fd = pty->Fd();
        }
        if (tap)
            m_tap.fd = tap->Fd();
    }

    // Runs until a signal ends it or the line vanishes; the exit code.
    int Run(const sigset_t& waitMask);
    void Announce() const;
    void Announce(std::size_t member) const;

  private:
    // The steady clock does not jump when the system time is set, so due times and pauses stay
    // true.
    double Now() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
            .count();
    }
    // Rounds down, so a module never sees a moment that has not come yet: 149.9 becomes 149, not
    // 150.
    static Millis Ms(double t) { return static_cast<Millis>(std::floor(t)); }
    // The format is argument 3 and its values start at 4 because the hidden this pointer counts as
    // argument 1.
    void Log(double t, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    std::vector<Link*> Links();
    void OnBytes(Link& link, const std::uint8_t* p, std::size_t n, double now);
    void TakeMbapFrames(Link& link, double now);
    void EndOfSilence(Link& link, double now);
    void Process(Link& link, const Bytes& frame, double now);
    void Queue(Link& link, const Bytes& bytes, double at);
    // False when a client's connection failed and it was let go.
    bool Flush(Link& link, double now);
    void Accept(Listener& l, double now);
    // The bytes on the line, at the line rate from `at` on, onto the tap.
    void Tap(const std::uint8_t* p, std::size_t n, double at);
    void FlushTap(double now);
    void DrainTap(double now);
    void Drop(Listener& l, double now, const char* why);

    const SimOptions& m_options;
    PtyLine* m_pty;
    PtyLine* m_tapPty;
    std::vector<Listener>& m_listeners;
    Link m_terminal;
    Link m_tap;
    double m_tapLast = -1e18;  // when the tap's last byte is on the line
    // Must stay declared before m_announce, whose size is taken from it; members are initialised
    // in the order of declaration, not that of the initialiser list.
    SimBus m_bus;
    std::vector<bool> m_announce;  // say the line settings once the module listens again
    std::chrono::steady_clock::time_point m_start;
};

void Line::Log(double t, const char* format, ...) const {
    if (m_options.quiet)
        return;
    // Longer text is cut to fit, so the hex dump of a very long frame may lose its end in the log
    // but never overruns the buffer.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_options.monotonic) {
        // The module keeps its own time from start-up; only the log is shifted.
        const double start =
            std::chrono::duration<double, std::milli>(m_start.time_since_epoch()).count();
        // With a start of 5000000 ms on the clock and t at 250.5, this prints 5000.250500; the
        // other branch would print 0.251 or so.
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
    // Flushed at once, because stdout is buffered when it is a pipe and a program waiting for this
    // line would not see it.
    std::fflush(stdout);
}

// Built anew for each use, since clients come and go. The pointers hold until the next Accept or
// Drop, so the list must not be kept across either.
std::vector<Link*> Line::Links() {
    std::vector<Link*> links;
    if (m_pty)
        links.push_back(&m_terminal);
    for (Listener& l : m_listeners)
        if (l.client)
            links.push_back(l.client.get());
    return links;
}

// Takes one read from any link. RTU bytes are cut into requests by content and by silence, Modbus
// TCP bytes by the length in their header. Complete requests go to Process before this returns.
void Line::OnBytes(Link& link, const std::uint8_t* p, std::size_t n, double now) {
    link.lastHeard = now;
    // Done before the check for a restart, so the tap also shows requests that the module is not
    // listening to.
    if (link.kind != Link::Kind::ModbusTcp)
        Tap(p, n, now);
    if (!m_bus.Listening(Ms(now))) {
        Log(now, "ignored %zu bytes while restarting", n);
        return;
    }
    if (link.kind == Link::Kind::ModbusTcp) {
        link.rx.insert(link.rx.end(), p, p + n);
        link.lastRx = now;
        TakeMbapFrames(link, now);
        return;
    }
    // The pause is measured against the previous read, so this must come before lastRx is updated.
    // It catches a silence that ended before Run came round to check for it; without it, old
    // leftovers would be joined to the new request.
    if ((!link.rx.empty() || link.discarding) && now - link.lastRx >= RequestGapMs(m_bus.Timing()))
        EndOfSilence(link, now);
    // Updated even while discarding: noise has to stop for a full gap before the link listens
    // again.
    link.lastRx = now;
    if (link.discarding)
        return;
    link.rx.insert(link.rx.end(), p, p + n);

    // One read may hold several requests back to back. Whatever is not yet a request stays in rx
    // for the next read or for EndOfSilence.
    while (const auto frame = TakeRequest(link.rx))
        Process(link, *frame, now);
    // Checked after the complete requests are taken out, so a long burst of good ones is not
    // mistaken for noise. This also bounds how much a link can hold.
    if (link.rx.size() > kMaxFrame) {
        Log(now, "rx %zu bytes without a pause: dropped", link.rx.size());
        link.rx.clear();
        link.discarding = true;
    }
}

void Line::TakeMbapFrames(Link& link, double now) {
    // The header says how long each frame is; a header that cannot be one
    // leaves no way to find the next frame in the stream.
    while (const auto header = ReadMbapHeader(link.rx)) {
        if (!PlausibleMbapHeader(*header)) {
            Log(now, "rx %s: no Modbus TCP header, dropped", GetHEXString(link.rx).c_str());
            link.rx.clear();
            link.discarding = true;  // the client is let go after this read
            return;
        }
        // The length field counts what follows the first six bytes. A read request with length 6
        // (unit, function, address and count) is therefore 12 bytes in all.
        const std::size_t len = 6u + header->length;
        // The rest of the frame is still on its way. Silence does not end a frame on this kind of
        // link, so it waits in rx however long that takes, subject to the idle limit.
        if (link.rx.size() < len)
            return;
        const Bytes frame(link.rx.begin(), link.rx.begin() + static_cast<std::ptrdiff_t>(len));
        link.rx.erase(link.rx.begin(), link.rx.begin() + static_cast<std::ptrdiff_t>(len));
        Process(link, frame, now);
    }
}

// What is left after the gap is passed on as one frame, complete or not, and the modules judge it.
// After noise rx is already empty, so this merely starts the link listening again.
void Line::EndOfSilence(Link& link, double now) {
    link.discarding = false;
    if (link.rx.empty())
        return;
    const Bytes frame = std::move(link.rx);
    // A moved-from container has no promised content, so it is cleared to be sure the next request
    // starts empty.
    link.rx.clear();
    Process(link, frame, now);
}

void Line::Queue(Link& link, const Bytes& bytes, double at) {
    for (std::uint8_t b : bytes)
        link.out.push_back({at, b});
}

// Offers one request to every module on the bus, merges the answers as they would meet on the
// wire, and queues the result with due times. Nothing is written here; Flush does that when each
// byte's time comes. Restarts are applied last, because they are timed from the end of the reply.
void Line::Process(Link& link, const Bytes& wire, double now) {
    Log(now, "rx %s", GetHEXString(wire).c_str());
    const bool mbap = link.kind == Link::Kind::ModbusTcp;
    // Kept to be put on the reply, since the RTU form has no place for it. The header can be read
    // again because TakeMbapFrames has already accepted it.
    const std::uint16_t transaction = mbap ? ReadMbapHeader(wire)->transaction : 0;
    const Bytes frame = mbap ? RtuFromMbap(wire) : wire;
    // Behind a gateway the modules' line is the gateway's, always at their rate.
    const LineSettings& timing = m_bus.Timing();
    // On the terminal the settings are those seen on the pseudo-terminal, so a wrong baud rate can
    // show. A TCP client has no serial settings of its own, so the modules are given a line that
    // matches theirs.
    const ObservedLine seen =
        link.Network() ? ObservedLine{BaudRate(timing), timing.stopIndex != 0} : m_pty->Observe();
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
        // Copied before Handle, which may change the settings. The copy gives the reply its speed,
        // the log its station number, and the check at the end something to compare with.
        before.push_back(member.module.Active());
        SimModule::Outcome outcome = member.module.Handle(frame, seen, Ms(now));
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
        // A copy for the log, as Shape takes the original and may return no pieces at all.
        const Bytes reply = *outcome.reply;
        std::vector<ReplyPiece> pieces = member.faults.Shape(std::move(*outcome.reply), faults);
        if (pieces.empty())
            Log(now, "%stx dropped: %s", who.c_str(), GetHEXString(reply).c_str());
        // Stored even when no pieces are left: a fault that swallows the reply does not stop the
        // module from restarting.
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
        // Remembers the first audible reply with its pieces and faults, used as they are if no
        // other module speaks.
        if (together.empty()) {
            pieces = s.pieces;
            faults = s.faults;
        }
        Bytes joined;
        for (const ReplyPiece& piece : s.pieces)
            joined.insert(joined.end(), piece.bytes.begin(), piece.bytes.end());
        together.push_back(std::move(joined));
    }
    // Two or more voices become a single piece that keeps the first one's opening pause; pauses
    // between later pieces are lost. Their separate faults give way to a note such as "2 modules
    // at once".
    if (together.size() > 1) {
        const Millis pause = pieces.front().pauseMs;
        pieces = {ReplyPiece{pause, Overlap(together)}};
        faults = std::to_string(together.size()) + " modules at once";
    }

    // The reply goes out at the settings the request came in at, even when it
    // resets them.
    const LineSettings line = before.empty() ? timing : before.front();
    // A second request read while a reply is still queued is answered after it. With now at 100,
    // the last queued byte due at 120 and a delay of 5, t starts at 125; with an empty queue it
    // would be 105.
    double t = std::max(now, link.out.empty() ? now : link.out.back().at) +
               static_cast<double>(m_options.responseDelayMs);
    const double charMs = CharTimeMs(line);
    const char* open = faults.empty() ? "" : " (";
    const char* close_ = faults.empty() ? "" : ")";
    if (mbap && !pieces.empty()) {
        // The gateway hears the whole reply on its serial side and sends it on
        // as one frame; one it cannot check gets no answer.
        Bytes heard;
        // Take t at 105, 1 ms a character and two pieces of 4 bytes with pauses of 0 and 20: the
        // first ends at 109, the second at 133, so the whole frame is due at 133.
        for (const ReplyPiece& piece : pieces) {
            t += static_cast<double>(piece.pauseMs) +
                 charMs * static_cast<double>(piece.bytes.size());
            heard.insert(heard.end(), piece.bytes.begin(), piece.bytes.end());
        }
        // The shortest frame that can be checked is address, function and two bytes of CRC. The
        // CRC is cut off below, as Modbus TCP carries none.
        if (heard.size() < 4 || !CheckCRC(heard, static_cast<std::int16_t>(heard.size()))) {
            Log(now, "tx dropped by the gateway: %s%s%s%s", GetHEXString(heard).c_str(), open,
                faults.c_str(), close_);
        } else {
            const Bytes out = MbapFrame(transaction, Bytes(heard.begin(), heard.end() - 2));
            Log(now, "tx %s%s%s%s", GetHEXString(out).c_str(), open, faults.c_str(), close_);
            Queue(link, out, t);
        }
    } else {
        for (const ReplyPiece& piece : pieces) {
            t += static_cast<double>(piece.pauseMs);
            Log(now, "tx %s%s%s%s", GetHEXString(piece.bytes).c_str(), open, faults.c_str(),
                close_);
            if (link.Network()) {
                // A transparent gateway passes each piece on once its serial
                // side has heard it.
                Tap(piece.bytes.data(), piece.bytes.size(), t);
                // For the same two pieces as above, the first is due at 109 and the second at 133,
                // each as a block, so a client still sees the break between them.
                t += charMs * static_cast<double>(piece.bytes.size());
                Queue(link, piece.bytes, t);
                continue;
            }
            Tap(piece.bytes.data(), piece.bytes.size(), t);
            // On the terminal each byte has its own time: the same pieces leave at 105 to 108 and
            // at 129 to 132, and t ends at 133, after the last character.
            for (std::uint8_t b : piece.bytes) {
                link.out.push_back({t, b});
                t += charMs;
            }
        }
    }
    for (const Sent& s : sent) {
        SimModule& module = m_bus.At(s.member).module;
        if (s.restart) {
            // The restart counts from the end of the reply, rounded up so that it cannot begin
            // before the last byte is over. Run announces the module once it listens again.
            module.PowerUp(static_cast<Millis>(std::ceil(t)));
            m_announce[s.member] = true;
        } else if (module.Active() != before[s.member]) {
            m_announce[s.member] = true;  // the reset key took effect at once
        }
    }
}

// Sends at most 512 due bytes a call. If more are due, the front of the queue makes Run's next
// wait zero, so the rest follows straight after.
bool Line::Flush(Link& link, double now) {
    std::uint8_t chunk[512];
    std::size_t n = 0;
    while (n < link.out.size() && link.out[n].at <= now && n < sizeof chunk) {
        chunk[n] = link.out[n].byte;
        ++n;
    }
    if (n == 0)
        return true;
    if (!link.Network()) {
        // Removed before the write and whatever its result, unlike the network branch below, which
        // removes just what the socket took.
        for (std::size_t i = 0; i < n; ++i)
            link.out.pop_front();
        const ssize_t written = write(link.fd, chunk, n);
        // A line does not wait for a listener: what the far side cannot take is lost.
        if (written < static_cast<ssize_t>(n))
            Log(now, "line full: %zu bytes lost",
                n - static_cast<std::size_t>(std::max<ssize_t>(0, written)));
    } else {
        // MSG_NOSIGNAL turns a vanished client into an error return, which makes Run drop that
        // client and carry on.
        const ssize_t written = send(link.fd, chunk, n, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;  // the rest goes when the socket takes it
            return false;
        }
        for (ssize_t i = 0; i < written; ++i)
            link.out.pop_front();
    }
    // Reads the clock again, because the mark should tell when the last byte was written and not
    // when this turn of the loop began.
    if (m_options.monotonic && link.out.empty())
        Log(Now(), "tx end");
    return true;
}

void Line::Tap(const std::uint8_t* p, std::size_t n, double at) {
    if (!m_tapPty)
        return;
    const double charMs = CharTimeMs(m_bus.Timing());
    const double bunch = static_cast<double>(m_options.tapBunchMs);
    for (std::size_t i = 0; i < n; ++i) {
        // One byte after another, never two at once, whatever the links did.
        at = std::max(at, m_tapLast + charMs);
        m_tapLast = at;
        // Rounds up to the next multiple of the interval: with 16 ms a byte at 33 is handed over
        // at 48, while one at exactly 32 goes at 32. m_tapLast keeps the unrounded time, so
        // bunching does not slow the line.
        const double due = bunch > 0 ? std::ceil(at / bunch) * bunch : at;
        m_tap.out.push_back({due, p[i]});
        at += charMs;
    }
}

void Line::FlushTap(double now) {
    std::uint8_t chunk[512];
    std::size_t n = 0;
    while (n < m_tap.out.size() && m_tap.out[n].at <= now && n < sizeof chunk) {
        chunk[n] = m_tap.out[n].byte;
        ++n;
    }
    if (n == 0)
        return;
    for (std::size_t i = 0; i < n; ++i)
        m_tap.out.pop_front();
    // No one listening holds the line back: what the tap cannot take is lost.
    const ssize_t written = write(m_tap.fd, chunk, n);
    if (written < static_cast<ssize_t>(n))
        Log(now, "tap full: %zu bytes lost",
            n - static_cast<std::size_t>(std::max<ssize_t>(0, written)));
}

// The bytes have to be read even though they are unwanted: left there, they would keep POLLIN set
// and ppoll would return at once each time.
void Line::DrainTap(double now) {
    std::uint8_t buf[512];
    ssize_t n;
    std::size_t total = 0;
    while ((n = read(m_tap.fd, buf, sizeof buf)) > 0)
        total += static_cast<std::size_t>(n);
    if (total > 0)
        Log(now, "tap: %zu bytes written to the tap, dropped", total);
}

void Line::Accept(Listener& l, double now) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd =
        accept4(l.fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    const int on = 1;
    // Without this, small replies could be held back to be sent together, which would spoil the
    // timing set by Process.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    l.client = std::make_unique<Link>();
    l.client->kind =
        l.kind == ListenPort::Kind::ModbusTcp ? Link::Kind::ModbusTcp : Link::Kind::RtuOverTcp;
    l.client->fd = fd;
    l.client->name = AddressText(peer);
    // Starts the idle limit at the accept, so a client that connects and never sends is let go as
    // well.
    l.client->lastHeard = now;
    Log(now, "client %s on %s", l.client->name.c_str(), l.address.c_str());
}

// Discards the client with its queue and half-read request. With the pointer null, Run polls the
// listening socket again and the next client in the backlog gets its turn.
void Line::Drop(Listener& l, double now, const char* why) {
    if (!l.client)
        return;
    Log(now, "client %s %s", l.client->name.c_str(), why);
    close(l.client->fd);
    l.client.reset();
}

// Each turn first does everything that time has made due, then works out the next such moment,
// sleeps until then or until input, and reads. Any new timed work must also be added to the wait
// below, or it would run late, whenever something else wakes the loop.
int Line::Run(const sigset_t& waitMask) {
    while (!g_stop) {
        double now = Now();
        // A negative value means never. It is tested before anything is flushed, so bytes due at
        // that moment no longer go out.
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
            for (Link* link : Links())
                link->Reset();
            Log(now, "power cycle");
        }
        if (m_pty)
            Flush(m_terminal, now);
        if (m_tapPty)
            FlushTap(now);
        for (Listener& l : m_listeners) {
            // Flush runs first, so replies already due get a chance to leave before the client is
            // judged by the tests that follow.
            if (l.client && !Flush(*l.client, now))
                Drop(l, now, "failed");
            else if (l.client && l.client->discarding && l.client->kind == Link::Kind::ModbusTcp)
                Drop(l, now, "let go");
            else if (l.client && l.client->out.size() > kMaxUnreadReplies)
                Drop(l, now, "let go: 1 MiB of replies unread");
            else if (l.client && m_options.idleMs > 0 &&
                     now - l.client->lastHeard >= static_cast<double>(m_options.idleMs))
                Drop(l, now, "let go: silent");
        }
        // Modbus TCP is left out because its frames are delimited by length; a pause inside one
        // means nothing.
        for (Link* link : Links())
            if (link->kind != Link::Kind::ModbusTcp && (!link->rx.empty() || link->discarding) &&
                now - link->lastRx >= RequestGapMs(m_bus.Timing()))
                EndOfSilence(*link, now);
        // The flag is cleared as the line is printed, so each restart or change of settings is
        // told once, when the module can really answer.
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
        for (Link* link : Links()) {
            if (!link->out.empty())
                until(link->out.front().at);
            if (link->kind != Link::Kind::ModbusTcp && (!link->rx.empty() || link->discarding))
                until(link->lastRx + RequestGapMs(m_bus.Timing()));
            if (link->Network() && m_options.idleMs > 0)
                until(link->lastHeard + static_cast<double>(m_options.idleMs));
        }
        for (std::size_t i = 0; i < m_bus.Size(); ++i)
            if (m_announce[i])
                until(static_cast<double>(m_bus.At(i).module.ListenFrom()));
        if (!m_tap.out.empty())
            until(m_tap.out.front().at);
        if (m_options.faults.vanishAfterMs >= 0)
            until(static_cast<double>(m_options.faults.vanishAfterMs));
        timespec wait{};
        timespec* timeout = nullptr;
        if (next >= 0) {
            // The clock is read again as the work above took time; a moment already past gives a
            // zero wait. For example, 1500.25 ms becomes 1 s and 500250000 ns.
            const double ms = std::max(0.0, next - Now());
            wait.tv_sec = static_cast<time_t>(ms / 1000);
            wait.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
            timeout = &wait;
        }
        // The terminal first, then each port: its client, or the listening
        // socket while it has none.
        std::vector<pollfd> fds;
        if (m_pty)
            fds.push_back({m_terminal.fd, POLLIN, 0});
        // The tap's place depends on whether the terminal is there: 1 with it, 0 without.
        const std::size_t tapAt = fds.size();
        if (m_tapPty)
            fds.push_back({m_tap.fd, POLLIN, 0});
        for (Listener& l : m_listeners) {
            // POLLOUT is asked for once a byte is due. An idle socket is nearly always writable,
            // so asking all the time would wake the loop without end.
            const bool waitWrite =
                l.client && !l.client->out.empty() && l.client->out.front().at <= Now();
            fds.push_back({l.client ? l.client->fd : l.fd,
                           static_cast<short>(POLLIN | (waitWrite ? POLLOUT : 0)), 0});
        }
        // Swaps in waitMask and sleeps as one step. Were the signals unblocked separately, one
        // could land just before the sleep and go unnoticed until something else woke the loop.
        const int ready = ppoll(fds.data(), fds.size(), timeout, &waitMask);
        if (ready < 0) {
            // A signal came in; the top of the loop looks at the flags.
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "velq-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (ready == 0)
            continue;
        if (m_tapPty && (fds[tapAt].revents & POLLIN))
            DrainTap(Now());
        // Walks fds in the order they were pushed: terminal, tap, then one entry per listener. The
        // two sequences must be changed together.
        std::size_t at = 0;
        if (m_pty) {
            const short ev = fds[at++].revents;
            if (ev & POLLIN) {
                std::uint8_t buf[512];
                ssize_t n;
                while ((n = read(m_terminal.fd, buf, sizeof buf)) > 0)
                    OnBytes(m_terminal, buf, static_cast<std::size_t>(n), Now());
            } else if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
                std::fprintf(stderr, "velq-sim: the terminal failed\n");
                return 1;
            }
        }
        if (m_tapPty)
            ++at;
        for (Listener& l : m_listeners) {
            const short ev = fds[at++].revents;
            if (!ev)
                continue;
            // The entry was for the listening socket, so any event on it is a client to accept.
            // What that client sends is read on the next turn.
            if (!l.client) {
                Accept(l, Now());
                continue;
            }
            // Input is read before errors are looked at, so a request sent just before the client
            // hung up is still handled.
            if (ev & POLLIN) {
                std::uint8_t buf[512];
                ssize_t n;
                while ((n = recv(l.client->fd, buf, sizeof buf, 0)) > 0) {
                    OnBytes(*l.client, buf, static_cast<std::size_t>(n), Now());
                    if (l.client->discarding && l.client->kind == Link::Kind::ModbusTcp)
                        break;
                    // Let go at the top of the loop, before it asks for more.
                    if (l.client->out.size() > kMaxUnreadReplies)
                        break;
                }
                // After one of the breaks above n is still positive, so this is skipped and the
                // client is left to the tests at the top of the loop.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    // Gone, perhaps in the middle of a request: what it sent
                    // and what was due to it go with it.
                    Drop(l, Now(), n == 0 ? "closed" : "failed");
                    continue;
                }
            } else if (ev & (POLLERR | POLLHUP | POLLNVAL)) {
                Drop(l, Now(), "failed");
            }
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
    // Blocks the four signals and saves the previous mask in waitMask. Taking them out of that
    // copy gives a mask that lets them through during ppoll, while others keep the state inherited
    // from the parent.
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
    // Ignored so that a write to a closed connection fails with an error instead of ending the
    // process.
    sigaction(SIGPIPE, &ignore, nullptr);

    std::vector<Listener> listeners;
    std::string error;
    // The ports are opened before the terminal and its link, so a port already in use ends the
    // program with no COM link made.
    for (const ListenPort& wanted : options.listen) {
        Listener l;
        if (!OpenListener(options.bind, wanted, l, error)) {
            std::fprintf(stderr, "velq-sim: %s\n", error.c_str());
            // Those opened so far have no clients yet, so their listening sockets are all there is
            // to close.
            for (Listener& open : listeners)
                close(open.fd);
            return 1;
        }
        listeners.push_back(std::move(l));
    }

    PtyLine pty;
    const bool terminal = options.WantsTerminal();
    if (terminal && !pty.Open(options.module.line, error)) {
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
    else if (terminal)
        std::printf("velq-sim: %s\n", pty.FarPath().c_str());
    for (const Listener& l : listeners)
        std::printf("velq-sim: listening on %s://%s (%s)\n",
                    l.kind == ListenPort::Kind::ModbusTcp ? "mbap" : "tcp", l.address.c_str(),
                    l.kind == ListenPort::Kind::ModbusTcp ? "Modbus TCP" : "RTU over TCP");

    PtyLine tap;
    PortLink tapLink;
    if (options.tap != 0) {
        if (!tap.Open(options.module.line, error) ||
            !tapLink.Create(options.tap, tap.FarPath(), options.force, error, notice)) {
            std::fprintf(stderr, "velq-sim: --tap: %s\n", error.c_str());
            return 1;
        }
        if (!notice.empty())
            std::fprintf(stderr, "velq-sim: %s\n", notice.c_str());
        std::printf("velq-sim: tap %s as COM%d (%s)\n", tap.FarPath().c_str(), options.tap,
                    tapLink.Path().c_str());
    }

    // Null pointers tell Line that there is no terminal or tap. The listeners must not be added to
    // or moved from here on, since Line refers to this vector.
    Line line(options, terminal ? &pty : nullptr, listeners, options.tap != 0 ? &tap : nullptr);
    // Says the starting settings after the paths and ports, and its flush sends those earlier
    // lines out too.
    line.Announce();
    const int code = line.Run(waitMask);
    for (Listener& l : listeners) {
        if (l.client)
            close(l.client->fd);
        close(l.fd);
    }
    // The links go before the terminals they lead to, so that no COM name is left pointing at a
    // closed terminal in between.
    link.Remove();
    tapLink.Remove();
    tap.Close();
    pty.Close();
    return code;
}
