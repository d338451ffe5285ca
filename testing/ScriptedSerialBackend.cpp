/*
 * Plays a serial library from memory: a test scripts each port's state and the peer's bytes with
 * their due ticks, and the sio_ calls answer from that. A port's scripted pieces wait in its
 * pending list until their tick, when sio_read can hand them over. After NotifyArrivals,
 * ArmArrivals sets one shared timer for the earliest piece not yet announced, and Arrive runs the
 * wakes. Queued opens and writes can be held back until EndHeldOpen or EndHeldWrite completes
 * them. Time comes only from the clock passed in.
 */
#include "testing/ScriptedSerialBackend.h"

#include <algorithm>
#include <cstring>

#include "serial/Global.h"

namespace velq {

ScriptedSerialBackend::ScriptedSerialBackend(const Clock& clock) : m_clock(clock) {
    InitSerialTables();
}

void ScriptedSerialBackend::AddPort(int port) {
    m_ports[port].exists = true;
}

void ScriptedSerialBackend::RemovePort(int port) {
    Port& p = m_ports[port];
    p.exists = false;
    p.pending.clear();
    // A waiting port object hears of it, as a real device's fault would tell it.
    p.fault = p.open && p.wake;
    ArmArrivals();
}

void ScriptedSerialBackend::SetTaken(int port, bool taken) {
    m_ports[port].taken = taken;
}

void ScriptedSerialBackend::SetNoPermission(int port, bool denied) {
    m_ports[port].denied = denied;
}

void ScriptedSerialBackend::FailNext(const std::string& call, int port, int result) {
    m_failNext[{call, port}] = result;
}

void ScriptedSerialBackend::PeerSendsAt(int port, std::uint32_t tick, Bytes bytes) {
    m_ports[port].pending.push_back({tick, std::move(bytes)});
    ArmArrivals();
}

void ScriptedSerialBackend::NotifyArrivals(TimerScheduler& timers) {
    m_arrivals = std::make_unique<Timer>(timers);
    m_arrivals->Ticked().Attach([this] { Arrive(); });
    ArmArrivals();
}

bool ScriptedSerialBackend::sio_notify(int port, std::function<void()> wake) {
    // Needs NotifyArrivals first and then an open port; otherwise the wake is not kept.
    if (!m_arrivals || !IsOpen(port))
        return false;
    Port& p = m_ports[port];
    p.wake = std::move(wake);
    // Pieces already due before the open are told like any other.
    for (auto& q : p.pending)
        q.told = false;
    ArmArrivals();
    return true;
}

void ScriptedSerialBackend::ArmArrivals() {
    if (!m_arrivals)
        return;
    const std::uint32_t now = m_clock.TickCount();
    bool any = false;
    std::int32_t soonest = 0;
    for (const auto& [number, p] : m_ports) {
        if (!p.open || !p.wake)
            continue;
        if (p.fault) {
            // A fault has no tick of its own, so it is told after the shortest wait there is.
            soonest = 1;
            any = true;
        }
        // The signed difference orders ticks across the wrap: with now at 0xFFFFFFFB, a piece at
        // tick 5 is 10 away. For a piece 30 ticks late it is -30, raised to 1.
        for (const auto& q : p.pending) {
            if (q.told)
                continue;
            // A piece due now or earlier is told a tick from now: a timer
            // cannot fire at once.
            const std::int32_t in =
                std::max<std::int32_t>(1, static_cast<std::int32_t>(q.tick - now));
            if (!any || in < soonest)
                soonest = in;
            any = true;
        }
    }
    if (!any) {
        m_arrivals->SetEnabled(false);
        return;
    }
    m_arrivals->Restart(soonest);
}

void ScriptedSerialBackend::Arrive() {
    // Stopped first so the timer acts as a one-shot; ArmArrivals at the end starts it again only
    // if something is still untold.
    m_arrivals->SetEnabled(false);
    // The map's entries stay put while a wake reads, writes or closes.
    for (auto& [number, p] : m_ports) {
        if (!p.open || !p.wake)
            continue;
        // The fault and told flags are settled before the wake runs, so one wake covers everything
        // due on the port, and a piece left unread does not wake it again.
        bool due = p.fault;
        p.fault = false;
        for (auto& q : p.pending) {
            if (!q.told && Due(q)) {
                q.told = true;
                due = true;
            }
        }
        if (!due)
            continue;
        ++m_wakes;
        // A copy: the wake may close the port, which drops its own.
        const std::function<void()> wake = p.wake;
        wake();
    }
    ArmArrivals();
}

void ScriptedSerialBackend::PeerSendsIn(int port, std::uint32_t delayMs, Bytes bytes) {
    PeerSendsAt(port, m_clock.TickCount() + delayMs, std::move(bytes));
}

void ScriptedSerialBackend::ReportBaud(int port, long bitsPerSecond) {
    m_ports[port].reportedBaud = bitsPerSecond;
}

std::vector<std::string> ScriptedSerialBackend::CallNames() const {
    std::vector<std::string> names;
    for (const auto& c : m_calls)
        names.push_back(c.name);
    return names;
}

std::size_t ScriptedSerialBackend::PendingBytes(int port) const {
    auto it = m_ports.find(port);
    if (it == m_ports.end())
        return 0;
    std::size_t n = 0;
    for (const auto& q : it->second.pending)
        n += q.bytes.size() - q.taken;
    return n;
}

void ScriptedSerialBackend::ClearLog() {
    m_writes.clear();
    m_calls.clear();
    m_readCalls = 0;
}

bool ScriptedSerialBackend::IsOpen(int port) const {
    auto it = m_ports.find(port);
    return it != m_ports.end() && it->second.open;
}

long ScriptedSerialBackend::CurrentBaud(int port) const {
    auto it = m_ports.find(port);
    return it != m_ports.end() && it->second.open ? it->second.baud : 0;
}

int ScriptedSerialBackend::CurrentMode(int port) const {
    auto it = m_ports.find(port);
    return it != m_ports.end() ? it->second.mode : 0;
}

// Looks up a scripted result and uses it up, so it applies once. A scripted 0 is used up too but
// looks like no failure, and callers that test the value go on as normal.
int ScriptedSerialBackend::Failure(const std::string& call, int port) {
    auto it = m_failNext.find({call, port});
    if (it == m_failNext.end())
        return 0;
    const int r = it->second;
    m_failNext.erase(it);
    return r;
}

void ScriptedSerialBackend::Log(const char* name, int port, long a, long b) {
    m_calls.push_back({name, port, a, b});
}

// Holds while the two ticks lie less than 2^31 apart. At tick 2, a piece set for 0xFFFFFFFE gives
// 4 and is due.
bool ScriptedSerialBackend::Due(const Pending& p) const {
    // Signed difference so that a schedule across the tick wrap still works.
    return static_cast<std::int32_t>(m_clock.TickCount() - p.tick) >= 0;
}

int ScriptedSerialBackend::sio_open(int port) {
    Log("sio_open", port);
    if (const int f = Failure("sio_open", port))
        return f;
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.exists)
        return kNoSuchPort;
    Port& p = it->second;
    if (p.denied)
        return kNoPermission;
    if (p.taken || p.open)
        return kPortBusy;
    p.open = true;
    p.baud = 9600;
    p.writeTimeout = 0;
    return 0;
}

void ScriptedSerialBackend::sio_open_queued(int port, std::function<void(int)> done) {
    // Without a hold, done runs before this returns. A second open while one is held gets
    // kPortBusy at once and leaves the first one waiting.
    if (!m_holdOpens || m_heldOpens.count(port))
        return done(m_heldOpens.count(port) ? kPortBusy : sio_open(port));
    m_heldOpens[port] = std::move(done);
}

bool ScriptedSerialBackend::EndHeldOpen(int port) {
    const auto it = m_heldOpens.find(port);
    if (it == m_heldOpens.end())
        return false;
    // Taken out and erased before it runs, since done may queue another open on this port, which a
    // later erase would drop. sio_open runs only now, so changes made to the port during the hold
    // decide the result.
    const std::function<void(int)> done = std::move(it->second);
    m_heldOpens.erase(it);
    done(sio_open(port));
    return true;
}

void ScriptedSerialBackend::sio_write_queued(int port, const std::uint8_t* buf, int len,
                                             std::uint32_t, std::function<void(int)> done) {
    // The write happens and its result is fixed here; holding only delays the report. EndHeldWrite
    // passes on this result even if the port's script has changed since.
    const int result = sio_write(port, buf, len);
    if (!m_holdWrites)
        return done(result);
    m_heldWrites[port] = [done = std::move(done), result] { done(result); };
}

bool ScriptedSerialBackend::EndHeldWrite(int port) {
    const auto it = m_heldWrites.find(port);
    if (it == m_heldWrites.end())
        return false;
    const std::function<void()> done = std::move(it->second);
    m_heldWrites.erase(it);
    done();
    return true;
}

int ScriptedSerialBackend::sio_close(int port) {
    // Held completions are dropped before the open check, because a port whose open is still held
    // is not open yet. Their done never runs.
    m_heldOpens.erase(port);
    m_heldWrites.erase(port);
    Log("sio_close", port);
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open)
        return -1;
    Port& p = it->second;
    p.open = false;
    p.wake = nullptr;
    p.fault = false;
    // What had already arrived is lost with the port; later bytes still come.
    std::erase_if(p.pending, [&](const Pending& q) { return Due(q); });
    return 0;
}

int ScriptedSerialBackend::sio_ioctl(int port, int baud, int mode) {
    Log("sio_ioctl", port, baud, mode);
    if (const int f = Failure("sio_ioctl", port))
        return f;
    if (!IsOpen(port))
        return -1;
    const long rate = BaudRateOfCode(baud);
    // A code that yields no positive rate is refused and leaves the old baud and mode in force.
    if (rate <= 0)
        return -1;
    Port& p = m_ports[port];
    p.baud = rate;
    p.mode = mode;
    return 0;
}

int ScriptedSerialBackend::sio_flowctrl(int port, int mode) {
    Log("sio_flowctrl", port, mode);
    if (const int f = Failure("sio_flowctrl", port))
        return f;
    return IsOpen(port) ? 0 : -1;
}

int ScriptedSerialBackend::sio_DTR(int port, int mode) {
    Log("sio_DTR", port, mode);
    if (const int f = Failure("sio_DTR", port))
        return f;
    return IsOpen(port) ? 0 : -1;
}

int ScriptedSerialBackend::sio_RTS(int port, int mode) {
    Log("sio_RTS", port, mode);
    if (const int f = Failure("sio_RTS", port))
        return f;
    return IsOpen(port) ? 0 : -1;
}

long ScriptedSerialBackend::sio_getbaud(int port) {
    Log("sio_getbaud", port);
    auto it = m_ports.find(port);
    // A reported rate of 0 counts as a real answer and only a negative one falls through; a closed
    // port gives 0 either way.
    if (it != m_ports.end() && it->second.open && it->second.reportedBaud >= 0)
        return it->second.reportedBaud;
    return CurrentBaud(port);
}

int ScriptedSerialBackend::sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) {
    Log("sio_GetWriteTimeouts", port);
    auto it = m_ports.find(port);
    totalTimeouts = it != m_ports.end() ? it->second.writeTimeout : 0;
    return IsOpen(port) ? 0 : -1;
}

int ScriptedSerialBackend::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) {
    Log("sio_SetWriteTimeouts", port, static_cast<long>(totalTimeouts));
    if (!IsOpen(port))
        return -1;
    m_ports[port].writeTimeout = totalTimeouts;
    return 0;
}

int ScriptedSerialBackend::sio_write(int port, const std::uint8_t* buf, int len) {
    Log("sio_write", port, len);
    if (!IsOpen(port) || len <= 0 || !buf)
        return -1;
    if (!m_ports[port].exists)
        return kDeviceGone;
    // Tested by presence, not by value, because here a scripted 0 means no bytes written and must
    // be returned.
    if (m_failNext.count({"sio_write", port}))
        return Failure("sio_write", port);
    Bytes bytes(buf, buf + len);
    m_writes.push_back({port, m_clock.TickCount(), m_ports[port].writeTimeout, bytes});
    // Runs after the write is recorded, so the hook finds it in Writes and can script the answer
    // with PeerSendsIn.
    if (onWrite)
        onWrite(port, bytes);
    return len;
}

int ScriptedSerialBackend::sio_read(int port, std::uint8_t* buf, int len) {
    // Counted but not logged, so polling does not show up in CallNames.
    ++m_readCalls;
    auto it = m_ports.find(port);
    if (it == m_ports.end() || !it->second.open || len <= 0)
        return 0;
    Port& p = it->second;
    if (!p.exists)
        return kDeviceGone;
    int n = 0;
    // Pieces are taken in the order they were scripted, not by tick, and one not yet due is passed
    // over. With due pieces of 4 and 6 bytes and len 7, the read takes 4 and then 3; the first
    // piece goes and the second keeps 3 for the next read.
    for (auto& q : p.pending) {
        if (!Due(q))
            continue;
        const std::size_t want =
            std::min(q.bytes.size() - q.taken, static_cast<std::size_t>(len - n));
        if (want > 0)
            std::memcpy(buf + n, q.bytes.data() + q.taken, want);
        q.taken += want;
        n += static_cast<int>(want);
        if (n == len)
            break;
    }
    std::erase_if(p.pending, [](const Pending& q) { return q.taken == q.bytes.size(); });
    if (n > 0 && onRead)
        onRead(port, n);
    return n;
}

}  // namespace velq
