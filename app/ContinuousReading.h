#pragma once

#include <functional>

#include "serial/Event.h"
#include "serial/Timer.h"

namespace velq {

class frmMain;
struct AppServices;

// The per-user store: the interval of continuous reading, in ms.
inline constexpr const char* kConfigReadIntervalKey = "Config/ReadIntervalMs";

// 连续读取: 读取所有 again and again at the operator's interval while the port
// is open. A new read goes in only when the request cycle has nothing pending
// or waiting, so it never runs ahead of the module and the operator's own
// clicks go through in their turn. It stops when the port closes or is lost,
// and when 读取所有 itself refuses (its box has said why).
class ContinuousReading {
  public:
    static constexpr int kDefaultIntervalMs = 1000;
    static constexpr int kMinIntervalMs = 100;
    static constexpr int kMaxIntervalMs = 3600 * 1000;
    // Its entry in the status bar while it runs.
    static constexpr const char* kStatusKey = "continuous";

    // stopped runs whenever the reading stops by itself; while held says so,
    // no read goes in (a configuration transfer has the line).
    ContinuousReading(frmMain& window, std::function<void()> stopped,
                      std::function<bool()> held = {});
    ~ContinuousReading();
    ContinuousReading(const ContinuousReading&) = delete;
    ContinuousReading& operator=(const ContinuousReading&) = delete;

    // The first read goes in at once.
    void Start(int intervalMs);
    void Stop();
    bool Running() const { return m_running; }
    int IntervalMs() const { return m_intervalMs; }

    // The stored interval, or the default when it is missing or no interval.
    static int StoredInterval(const AppServices& services);

  private:
    void Tick();
    void StopBySelf();

    frmMain& m_window;
    std::function<void()> m_stopped;
    std::function<bool()> m_held;
    Timer m_timer;
    Event<>::Id m_tickId = 0;
    bool m_running = false;
    int m_intervalMs = kDefaultIntervalMs;
};

}  // namespace velq
