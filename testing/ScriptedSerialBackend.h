#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "serial/Bytes.h"
#include "serial/Clock.h"
#include "serial/PComm.h"
#include "serial/Timer.h"

namespace velq {

// An in-memory serial library for tests: which port numbers exist or are
// held by another program, what a peer sends and at which clock time, and a
// record of every call and every write with the time-out it was given.
class ScriptedSerialBackend final : public PComm {
  public:
    explicit ScriptedSerialBackend(const Clock& clock);

    // --- the script ---
    void AddPort(int port);
    // Unplugged: opens fail; an open port's reads and writes say the device
    // went away (kDeviceGone) until it is closed.
    void RemovePort(int port);
    void SetTaken(int port, bool taken);          // opens fail with kPortBusy
    void SetNoPermission(int port, bool denied);  // opens fail with kNoPermission
    // The next call of this name on this port returns result instead of 0
    // ("sio_ioctl", "sio_flowctrl", "sio_DTR", "sio_RTS", "sio_open"); for
    // "sio_write" the result stands for the count written, and nothing is.
    void FailNext(const std::string& call, int port, int result = -1);
    // The peer's bytes become readable at the given tick (or delayMs from now).
    void PeerSendsAt(int port, std::uint32_t tick, Bytes bytes);
    void PeerSendsIn(int port, std::uint32_t delayMs, Bytes bytes);
    // The rate sio_getbaud reports for an open port from now on, whatever
    // sio_ioctl set (a device that reports 0, say); a negative rate undoes it.
    void ReportBaud(int port, long bitsPerSecond);
    // Called after every write, so a scripted peer can answer it.
    std::function<void(int port, const Bytes& written)> onWrite;
    // Called after every read that handed over bytes.
    std::function<void(int port, int count)> onRead;
    // From now on the library says when bytes come (sio_notify): a wake runs
    // from a timer on this scheduler at the tick each scripted piece comes due.
    // Without it the port object polls all along.
    void NotifyArrivals(TimerScheduler& timers);
    int Wakes() const { return m_wakes; }
    // From now on a queued open waits until EndHeldOpen, as a connection to
    // a gateway does; sio_close before then gives it up.
    void HoldOpens(bool on) { m_holdOpens = on; }
    // Ends the port's held open with what sio_open gives now; false when none
    // is held.
    bool EndHeldOpen(int port);
    // From now on a queued write is taken (and seen by onWrite) at once, but
    // says it is done only at EndHeldWrite, as a loaded machine's event loop
    // may tell of a write after the answer to it has come in.
    void HoldWrites(bool on) { m_holdWrites = on; }
    bool EndHeldWrite(int port);

    // --- what happened ---
    struct Write {
        int port;
        std::uint32_t tick;
        std::uint32_t timeout;  // the write time-out in force during the write
        Bytes bytes;
    };
    struct Call {
        std::string name;
        int port;
        long a;
        long b;
    };
    const std::vector<Write>& Writes() const { return m_writes; }
    const std::vector<Call>& Calls() const { return m_calls; }
    void ClearLog();
    bool IsOpen(int port) const;
    long CurrentBaud(int port) const;  // 0 when not open
    int CurrentMode(int port) const;   // line mode of the last sio_ioctl
    int ReadCalls() const { return m_readCalls; }
    // Names of the logged calls in order, for checking the order of steps.
    std::vector<std::string> CallNames() const;
    // Peer bytes not yet read, due or not.
    std::size_t PendingBytes(int port) const;

    // --- PComm ---
    int sio_open(int port) override;
    void sio_open_queued(int port, std::function<void(int result)> done) override;
    void sio_write_queued(int port, const std::uint8_t* buf, int len, std::uint32_t timeoutMs,
                          std::function<void(int result)> done) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) override;
    int sio_write(int port, const std::uint8_t* buf, int len) override;
    int sio_read(int port, std::uint8_t* buf, int len) override;
    bool sio_notify(int port, std::function<void()> wake) override;

  private:
    struct Pending {
        std::uint32_t tick;
        Bytes bytes;
        std::size_t taken = 0;
        bool told = false;  // its wake has run
    };
    struct Port {
        bool exists = false;
        bool taken = false;
        bool denied = false;
        bool open = false;
        long baud = 0;
        int mode = 0;
        std::uint32_t writeTimeout = 0;
        long reportedBaud = -1;  // < 0: the rate sio_ioctl set
        std::vector<Pending> pending;
        std::function<void()> wake;  // while open, with NotifyArrivals
        bool fault = false;          // unplugged while open: its wake is due
    };
    int Failure(const std::string& call, int port);
    void Log(const char* name, int port, long a = 0, long b = 0);
    bool Due(const Pending& p) const;
    void ArmArrivals();
    void Arrive();

    const Clock& m_clock;
    std::map<int, Port> m_ports;
    std::map<std::pair<std::string, int>, int> m_failNext;
    std::vector<Write> m_writes;
    std::vector<Call> m_calls;
    int m_readCalls = 0;
    std::unique_ptr<Timer> m_arrivals;  // with NotifyArrivals: fires at the next untold piece
    int m_wakes = 0;
    bool m_holdOpens = false;
    std::map<int, std::function<void(int)>> m_heldOpens;
    bool m_holdWrites = false;
    std::map<int, std::function<void()>> m_heldWrites;
};

}  // namespace velq
