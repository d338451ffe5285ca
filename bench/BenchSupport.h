#pragma once

#include <sys/types.h>

#include <QSettings>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/frmMain.h"
#include "serial/Bytes.h"
#include "serial/Clock.h"
#include "serial/PortMap.h"
#include "serial/QtSerialBackend.h"
#include "serial/QtTimerScheduler.h"
#include "session/Session.h"
#include "tests/support/Pty.h"

namespace Ui {
class frmMain;
}

namespace velq::bench {

struct Options {
    bool smoke = false;   // a few seconds of everything, for the test run
    bool loaded = false;  // the script keeps every core busy meanwhile
    int runs = 0;         // 0: each benchmark's own default
    int seconds = 60;     // idle run
    int soakMinutes = 5;  // the soak run
    int lines = 0;        // site: the buses, 0 for its own default
};

// Seconds on the steady clock, the CLOCK_MONOTONIC that velq-sim's
// --monotonic log uses: the same clock in every process of the machine.
double NowSeconds();

// Starts args[0], looked up on PATH, with `args` and this process's
// environment, its stdout on a pipe whose reading end lands in `stdoutFd`;
// its stderr goes to /dev/null when `dropStderr`. The pid, or -1 when it did
// not start (then nothing is left open).
pid_t SpawnWithStdout(std::vector<std::string> args, int& stdoutFd, bool dropStderr);

// A private $XDG_CONFIG_HOME for this process and the simulators it starts:
// port links and stored settings never touch the user's. Removed at the end.
class ConfigHome {
  public:
    ConfigHome();
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    bool Ok() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string PortsFolder() const { return PortMap::LinkFolderIn(m_path); }
    // COMn -> target in the port-link folder; the target need not exist.
    bool Link(int com, const std::string& target);

  private:
    std::string m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// The main window over the services app/main.cpp gives it (the Qt serial
// backend, the steady clock, QTimer), with a private settings file and
// port-link folder. Message boxes are noted instead of shown, so no modal
// box can stall a run.
class RealWindow {
  public:
    explicit RealWindow(const ConfigHome& home);
    ~RealWindow();

    frmMain& Window() { return *m_window; }
    Ui::frmMain& ui();
    // Shows the window and lets it settle.
    void Show();
    // Picks COMn, the rate, 1 stop bit and no parity, clicks the open button.
    bool OpenPort(int com, const QString& baud);
    const std::vector<QString>& Boxes() const { return m_boxes; }

  private:
    SteadyClock m_clock;
    QtTimerScheduler m_timers;
    QtSerialBackend m_serial;
    QSettings m_store;
    AppServices m_services;
    std::vector<QString> m_boxes;
    std::unique_ptr<frmMain> m_window;
    std::unique_ptr<Ui::frmMain> m_form;
};

// One exchange as the simulator saw it: the request in, the reply's last byte out.
struct Exchange {
    double requestIn = -1;
    double replyOut = -1;
};

// The simulator's --monotonic log, "<seconds> rx <hex>" and "<seconds> tx end"
// lines, as one exchange per request.
std::vector<Exchange> Exchanges(const std::string& log);

// How a line was used between t0 and t1 (the simulator's clock), from its
// --monotonic log.
struct LineUse {
    // Of the wall time: the bits of every request and reply at 10 a byte.
    // velq-sim paces its replies more loosely than a wire, so a saturated
    // line may read a little over 100 %.
    double busyShare = 0;
    int requests = 0;
    std::vector<double> polls;  // gaps between two reads of station 1's channels, ms
};
LineUse LineUseOf(const std::string& log, double t0, double t1, int baud);

// Runs the event loop for ms.
void RunFor(int ms);
// Runs the event loop until done() holds, checked at least every 10 ms;
// false when timeoutMs passed first.
bool RunUntil(const std::function<bool()>& done, int timeoutMs);

// Another process's CPU time so far (user and system, seconds) and its peak
// resident set in MB, from /proc; 0 when it cannot be read.
double ProcessCpuSeconds(long long pid);
double ProcessPeakMB(long long pid);

// The resident set and its peak, in MB, read without allocating.
double ResidentMB();
double PeakResidentMB();

}  // namespace velq::bench
