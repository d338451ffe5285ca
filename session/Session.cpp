#include "session/Session.h"

#include <utility>

#include "detect/cAutoComm.h"
#include "device/Requests.h"
#include "serial/NetworkPorts.h"
#include "session/CycleOutcomes.h"

namespace velq {

Session::Session(PComm& serial, const Clock& clock, TimerScheduler& timers,
                 const SystemSettings& settings)
    : m_serial(serial),
      m_clock(clock),
      m_timers(timers),
      m_settings(settings),
      m_pollTimer(timers),
      m_timer1(timers),
      m_comm(serial, clock),
      m_cycle(m_comm, m_timer1),
      m_module(m_cycle),
      m_detectTimer(timers) {
    m_timer1.SetInterval(300);
    m_cycle.SetReplyTimeout(settings.ReplyTimeoutMs);
    m_cycle.SetLateWindow(settings.LateWindowMs);
    m_outcomes = std::make_unique<CycleOutcomes>(
        m_cycle, [this](const RequestOutcome& outcome) { m_stats.Add(outcome); },
        [this](std::uint8_t station) { m_stats.AddLate(station); });
    // After the cycle's own handler, which drops what was pending.
    m_portLostId = m_comm.OnPortLost().Attach([this] { PortLost(); });
    // A configuration transfer has the line while it runs.
    m_continuous.SetHold([this] { return m_transfer.Running(); });
}

Session::~Session() {
    m_comm.OnPortLost().Detach(m_portLostId);
    m_detector.reset();
    m_outcomes.reset();
}

void Session::Start() {
    CreateDetector();
    m_comm.InitObject(m_pollTimer);
}

void Session::Shutdown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_continuous.Stop();
    m_reconnect.Cancel();
    m_comm.CloseComm();
    m_detector.reset();
    // Releasing the port object: no more polling and no more reply ticks.
    m_pollTimer.SetEnabled(false);
    m_timer1.SetEnabled(false);
    m_detectTimer.SetEnabled(false);
    m_comm.CloseComm();
    // Nor a time-out of a request that will never be answered.
    m_cycle.DropRequests();
}

Framing Session::FramingOf(int port) const {
    const auto a = NetworkPorts::IsNetworkPort(port) && m_networkPorts ? m_networkPorts->At(port)
                                                                       : std::nullopt;
    return a && a->kind == NetworkAddress::Kind::ModbusTcp ? Framing::ModbusTcp : Framing::Rtu;
}

int Session::Open(const LineChoice& line) {
    // The operator's open, not a retry's.
    if (m_comm.Opening())
        m_reconnect.Cancel();
    m_cycle.SetFraming(FramingOf(line.port));
    const int result = m_comm.OpenComm(line.port, line.baud, line.stopIndex, line.parityIndex);
    if (m_comm.PortOpen()) {
        m_opened = line;
        m_reconnect.Opened(line);
    }
    return result;
}

void Session::OpenQueued(const LineChoice& line, std::function<void(int result)> done) {
    // The operator's open, not a retry's.
    if (m_comm.Opening())
        m_reconnect.Cancel();
    m_cycle.SetFraming(FramingOf(line.port));
    m_comm.OpenCommQueued(line.port, line.baud, line.stopIndex, line.parityIndex,
                          [this, line, done = std::move(done)](std::int32_t result) {
                              if (m_comm.PortOpen()) {
                                  m_opened = line;
                                  m_reconnect.Opened(line);
                              }
                              if (done)
                                  done(result);
                          });
}

void Session::Reopen(const LineChoice& line, std::function<void(bool opened)> done) {
    if (m_shutDown || m_comm.PortOpen() || m_comm.Opening())
        return done(false);
    m_cycle.SetFraming(FramingOf(line.port));
    m_comm.OpenCommQueued(line.port, line.baud, line.stopIndex, line.parityIndex,
                          [this, line, done = std::move(done)](std::int32_t result) {
                              if (m_comm.PortOpen())
                                  m_opened = line;
                              done(result == 0);
                          });
}

void Session::AbandonReopen() {
    if (m_comm.Opening())
        m_comm.CloseComm();
}

void Session::Close() {
    m_reconnect.Cancel();
    m_comm.CloseComm();
    m_cycle.DropRequests();
    m_continuous.Stop();
}

void Session::Restored() {
    // The continuous reading that ran goes on at its interval.
    if (const int ms = std::exchange(m_lostReadingMs, 0); ms > 0)
        m_continuous.Start(ms);
}

RequestCycle::Submitted Session::ReadAll(std::uint8_t station, Lane lane) {
    return m_module.Submit(ReadAllChannelValues(station), lane);
}

void Session::PortLost() {
    // A scan opens and closes ports on its own and moves on.
    if (m_cycle.Detecting())
        return;
    // What was running goes on once the line is back.
    m_lostReadingMs = m_continuous.Running() ? m_continuous.IntervalMs() : 0;
    m_lost.Raise(m_comm.PortNumber());
    if (m_comm.PortOpen())
        Close();
    m_reconnect.Lost();
}

void Session::CreateDetector() {
    auto detector = std::make_unique<cAutoComm>();
    detector->StartDetect().Attach(
        [this](std::int32_t port, std::int32_t rate) { m_detectTry.Raise(port, rate); });
    detector->RecvData().Attach([this](const Bytes& data, bool& isContinue) {
        // The first module found ends the scan.
        isContinue = false;
        m_answered = true;
        m_detectReply.Raise(data, m_detector->ComPort(), m_detector->Baudrate());
    });
    detector->EndDetect().Attach([this](std::int32_t port, std::int32_t rate, bool isOK) {
        m_detectTryEnded.Raise(port, rate, isOK);
    });
    detector->AllOK().Attach([this] { DetectionOver(); });
    m_detector = std::move(detector);  // the one held before is released here
}

bool Session::StartDetection(std::vector<std::int32_t> ports, const Bytes& probe) {
    // An open port is closed by the detector: the scan takes the line.
    if (m_shutDown || m_cycle.Detecting())
        return false;
    // The cycle's own reply handling stands aside for the whole scan.
    m_timer1.SetEnabled(false);
    m_module.BeginDetection();
    CreateDetector();
    m_answered = false;
    m_detector->SetPorts(std::move(ports));
    m_detector->InitComm(m_comm, m_detectTimer, probe);
    m_detector->StartAutoDetect();
    return true;
}

void Session::DetectionOver() {
    // A scan that found nothing says so, rather than ending as one that did.
    m_detectionEnded.Raise(m_answered);
    m_detectTimer.SetEnabled(false);
    // Timer1 takes the interval the detector left, as the quiet period after
    // a scan always has.
    m_timer1.SetInterval(m_detectTimer.Interval());
    m_module.EndDetection();
    // Runs inside the detector's own tick; the detector does nothing after
    // this handler returns, so it may go now.
    m_detector.reset();
}

}  // namespace velq
