#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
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
#include "session/ChannelFeed.h"
#include "session/ContinuousReading.h"
#include "session/LineChoice.h"
#include "session/ModuleTransfer.h"
#include "session/Reconnect.h"

namespace velq {

class cAutoComm;
class CycleOutcomes;
class NetworkPorts;

// The owner of the line and of what runs on it, without a window: the port
// object and its poll timer, Timer1 (the buttons' reply period), the request
// cycle, the module's decoding, the line statistics, detection, 读取所有 on
// a lane, continuous reading, reconnecting a lost line and the configuration
// transfer. Front ends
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

    // The network ports the serial library reaches after COM100, to frame
    // requests on them as their kind asks; none means every port is RTU.
    void SetNetworkPorts(const NetworkPorts* ports) { m_networkPorts = ports; }
    // How requests go on port n: Modbus TCP for an mbap:// port, else RTU.
    Framing FramingOf(int port) const;

    // Opens the line with its port's framing; OpenComm's result: 0 opened,
    // 1 or 3 refused, 2 already open. An open line ends any reconnecting.
    int Open(const LineChoice& line);
    // The same without waiting (a connection to a gateway, its name looked
    // up first): done(result) runs once, at once for a port that opens at
    // once; Close() gives the attempt up without done. Meanwhile Opening()
    // holds and requests wait in the cycle's queue. A reconnect's attempt
    // under way gives way to it.
    void OpenQueued(const LineChoice& line, std::function<void(int result)> done);
    bool Opening() const { return m_comm.Opening(); }
    // Closes the line; what was queued or pending ends as dropped, the
    // continuous reading and any reconnecting stop.
    void Close();
    bool PortOpen() const { return m_comm.PortOpen(); }
    // The line opened last, as it was opened.
    const LineChoice& OpenedLine() const { return m_opened; }

    // The port's device went away outside a scan, with the number the port
    // had; the line is closed as Close() closes it once the listeners have
    // heard of it (unless one has closed it already).
    Event<std::int32_t>& Lost() { return m_lost; }

    // 读取所有: the twelve channel values of station, on lane.
    RequestCycle::Submitted ReadAll(std::uint8_t station, Lane lane);
    ContinuousReading& Continuous() { return m_continuous; }
    const ContinuousReading& Continuous() const { return m_continuous; }
    // 自动重连; a line it opens again takes up the continuous reading that
    // ran when it was lost, at its interval.
    Reconnect& AutoReconnect() { return m_reconnect; }
    const Reconnect& AutoReconnect() const { return m_reconnect; }
    // Every read of channel values that ended (读取所有, the continuous
    // reading, a channel's own read), with its values and time: what the
    // trend and the recording take.
    Event<const ChannelRead&>& ChannelReadings() { return m_channelFeed.Readings(); }
    // The wall-clock time readings are stamped with (the system's unless told).
    void SetWallClock(ChannelFeed::WallClock clock) {
        m_channelFeed.SetWallClock(std::move(clock));
    }

    // 保存/载入模块配置; the continuous reading holds off while it runs.
    ModuleTransfer& Transfer() { return m_transfer; }
    const ModuleTransfer& Transfer() const { return m_transfer; }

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
    friend class Reconnect;
    // The reconnect's open (done says whether it opened, maybe later), its
    // giving up, and its end: what ran goes on.
    void Reopen(const LineChoice& line, std::function<void(bool opened)> done);
    void AbandonReopen();
    void Restored();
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
    ChannelFeed m_channelFeed{m_cycle, m_module};
    LineStatistics m_stats;
    std::unique_ptr<CycleOutcomes> m_outcomes;
    Timer m_detectTimer;
    std::unique_ptr<cAutoComm> m_detector;
    bool m_answered = false;
    bool m_shutDown = false;
    LineChoice m_opened;
    const NetworkPorts* m_networkPorts = nullptr;
    // The interval of the continuous reading that ran when the line was lost.
    int m_lostReadingMs = 0;
    ContinuousReading m_continuous{*this};
    Reconnect m_reconnect{*this};
    ModuleTransfer m_transfer{*this};
    std::size_t m_portLostId = 0;
    Event<std::int32_t> m_lost;
    Event<std::int32_t, std::int32_t> m_detectTry;
    Event<const Bytes&, std::int32_t, std::int32_t> m_detectReply;
    Event<std::int32_t, std::int32_t, bool> m_detectTryEnded;
    Event<bool> m_detectionEnded;
};

}  // namespace velq
