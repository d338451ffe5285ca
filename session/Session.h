#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "config/SystemSettings.h"
#include "device/ModuleCycle.h"
#include "modbus/LineStatistics.h"
#include "modbus/RequestCycle.h"
#include "serial/Bytes.h"
#include "serial/Clock.h"
#include "serial/Event.h"
#include "serial/PComm.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "session/LineChoice.h"

namespace velq {

class cAutoComm;
class CycleOutcomes;

// The owner of the line and of what runs on it, without a window: the port
// object and its poll timer, Timer1 (the buttons' reply period), the request
// cycle, the module's decoding, the line statistics and detection. Front ends
// (the window's buttons and menu, tests, other programs) call it and listen
// to its events; it shows nothing and words nothing.
//
// Members are declared so that everything outlives what listens to it.
class Session {
  public:
    Session(PComm& serial, const Clock& clock, TimerScheduler& timers,
            const SystemSettings& settings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    cComm& comm() { return m_comm; }
    const cComm& comm() const { return m_comm; }
    RequestCycle& cycle() { return m_cycle; }
    const RequestCycle& cycle() const { return m_cycle; }
    ModuleCycle& module() { return m_module; }
    const SystemSettings& Settings() const { return m_settings; }
    TimerScheduler& Timers() const { return m_timers; }
    const Clock& TimeSource() const { return m_clock; }
    // The port object's poll (50 ms) and Timer1 (300 ms), to look at.
    const Timer& PollTimer() const { return m_pollTimer; }
    const Timer& ReplyTimer() const { return m_timer1; }
    // Each poll of the port object, for those who count them.
    Event<>& PollTicked() { return m_pollTimer.Ticked(); }

    // The load: the port object takes its poll timer, and the detector the
    // window has always created without using it is made.
    void Start();
    // The unload: the port closed, the detector released, no more polling,
    // reply ticks or time-outs. Nothing goes on the line afterwards.
    void Shutdown();
    bool ShutDown() const { return m_shutDown; }

    // Opens the line (Modbus TCP framing for an mbap port when asked);
    // OpenComm's result: 0 opened, 1 or 3 refused, 2 already open.
    int Open(const LineChoice& line, Framing framing);
    // The same without waiting (a connection to a gateway): done(result)
    // runs once, at once for a port that opens at once; Close() gives the
    // attempt up without done. Meanwhile Opening() holds and requests wait
    // in the cycle's queue.
    void OpenQueued(const LineChoice& line, Framing framing, std::function<void(int result)> done);
    bool Opening() const { return m_comm.Opening(); }
    // Closes the line; what was queued or pending ends as dropped.
    void Close();
    bool PortOpen() const { return m_comm.PortOpen(); }
    // The line opened last, as it was opened.
    const LineChoice& OpenedLine() const { return m_opened; }

    // The port's device went away outside a scan, with the number the port
    // had; the line is closed as Close() closes it once the listeners have
    // heard of it (unless one has closed it already).
    Event<std::int32_t>& Lost() { return m_lost; }

    // The ends of every request as the statistics count them.
    const LineStatistics& Statistics() const { return m_stats; }
    LineStatistics& Statistics() { return m_stats; }

    // Detection: each port of `ports` (1..16 and those above) tried at every
    // rate with `probe`, the cycle standing aside meanwhile; an open line is
    // closed first. False while a scan runs or after the shutdown.
    bool StartDetection(std::vector<std::int32_t> ports, const Bytes& probe);
    bool Detecting() const { return m_cycle.Detecting(); }
    // The detector of the scan (or the idle one made at load), else null.
    cAutoComm* Detector() const { return m_detector.get(); }
    const Timer& DetectTimer() const { return m_detectTimer; }
    // A try on port at rate begins, a reply came on it, the try ended.
    Event<std::int32_t, std::int32_t>& DetectTry() { return m_detectTry; }
    Event<const Bytes&, std::int32_t, std::int32_t>& DetectReply() { return m_detectReply; }
    Event<std::int32_t, std::int32_t, bool>& DetectTryEnded() { return m_detectTryEnded; }
    // The scan is over: whether any module answered. Raised before the
    // cycle takes the line back.
    Event<bool>& DetectionEnded() { return m_detectionEnded; }

  private:
    void CreateDetector();
    void DetectionOver();
    void PortLost();

    PComm& m_serial;
    const Clock& m_clock;
    TimerScheduler& m_timers;
    SystemSettings m_settings;
    Timer m_pollTimer;
    Timer m_timer1;
    cComm m_comm;
    RequestCycle m_cycle;
    ModuleCycle m_module;
    LineStatistics m_stats;
    std::unique_ptr<CycleOutcomes> m_outcomes;
    Timer m_detectTimer;
    std::unique_ptr<cAutoComm> m_detector;
    bool m_answered = false;
    bool m_shutDown = false;
    LineChoice m_opened;
    std::size_t m_portLostId = 0;
    Event<std::int32_t> m_lost;
    Event<std::int32_t, std::int32_t> m_detectTry;
    Event<const Bytes&, std::int32_t, std::int32_t> m_detectReply;
    Event<std::int32_t, std::int32_t, bool> m_detectTryEnded;
    Event<bool> m_detectionEnded;
};

}  // namespace velq
