/*
 * Drives the real main window from a private settings folder, starts other processes, and measures
 * time, CPU and memory from the steady clock and /proc. A ConfigHome comes first and must outlive
 * the RealWindow built on it, because its destructor deletes the folder holding the window's
 * settings. RunFor and RunUntil turn the event loop, so the window keeps working while a benchmark
 * waits. Exchanges and LineUseOf work on the text of a simulator log, whose times compare directly
 * with NowSeconds.
 */
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "config/SystemSettings.h"
#include "serial/PortMap.h"
#include "serial/cComm.h"
#include "testing/FormBinding.h"
#include "ui_frmMain.h"

extern char** environ;

namespace velq::bench {

// A request still unanswered when the next one arrives keeps replyOut at -1, and a "tx end" with
// no open request is dropped.
std::vector<Exchange> Exchanges(const std::string& log) {
    std::vector<Exchange> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        double t = 0;
        int used = 0;
        // %n is not counted in sscanf's result, so 1 means the time was read; `used` is then the
        // offset of the text after it.
        if (std::sscanf(line.c_str(), "%lf %n", &t, &used) != 1)
            continue;
        const std::string what = line.substr(static_cast<std::size_t>(used));
        if (what.rfind("rx ", 0) == 0)
            out.push_back({t, -1});
        else if (what == "tx end" && !out.empty() && out.back().replyOut < 0)
            out.back().replyOut = t;
    }
    return out;
}

LineUse LineUseOf(const std::string& log, double t0, double t1, int baud) {
    LineUse u;
    std::istringstream in(log);
    std::string line;
    double lastPoll = -1, bits = 0;
    // Only upper-case hex pairs match, so "tx end" lines add no bits.
    const QRegularExpression re(QStringLiteral("^\\s*([0-9.]+) (rx|tx) ((?:[0-9A-F]{2} ?)+)"));
    while (std::getline(in, line)) {
        const auto m = re.match(QString::fromStdString(line));
        if (!m.hasMatch())
            continue;
        const double t = m.captured(1).toDouble();
        if (t < t0 || t > t1)
            continue;
        const QString hex = m.captured(3).trimmed();
        // Each byte takes three characters except the last, which has no space after it: 8 bytes
        // are 23 characters, and (23 + 1) / 3 = 8 gives 80 bits.
        bits += (hex.size() + 1) / 3 * 10.0;
        const bool request = m.captured(2) == QLatin1String("rx");
        u.requests += request;
        // Matching the start only leaves the bytes that follow free to vary. The first poll in the
        // range has no predecessor, so n polls give n - 1 gaps.
        if (request && hex.startsWith(QLatin1String("01 03 00 28 00 0C"))) {
            if (lastPoll >= 0)
                u.polls.push_back((t - lastPoll) * 1000);
            lastPoll = t;
        }
    }
    // For example, 9600 bits at 9600 baud within 2 s give 0.5; an empty or reversed range gives 0
    // instead of a division by zero.
    u.busyShare = t1 > t0 ? bits / baud / (t1 - t0) : 0;
    return u;
}

double ProcessCpuSeconds(long long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields are counted after its ')'.
    const std::size_t close = s.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping ") " makes the first word read field 3, which is why the loop counts from 3; fields
    // 14 and 15 are user and system time in clock ticks.
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ProcessPeakMB(long long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// `args` is taken by value because argv needs writable pointers into its strings. On success the
// caller owns both the descriptor and the child, which it has to wait for; on failure `stdoutFd`
// is left as it was.
pid_t SpawnWithStdout(std::vector<std::string> args, int& stdoutFd, bool dropStderr) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on its stdout
    // does not inherit the flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (dropStderr)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's writing end has to go, or a reader would never see end of file after the child
    // exits.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    stdoutFd = out[0];
    return pid;
}

// When mkdtemp fails, m_path stays empty: Ok() is then false, and the environment is left alone
// here and in the destructor.
ConfigHome::ConfigHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velq-bench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    m_path = pattern;
    std::error_code ignored;
    std::filesystem::create_directories(PortsFolder(), ignored);
    // The old value is copied before setenv, which may invalidate the pointer from getenv; the
    // flag tells an unset variable from an empty one.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
        m_previous = old;
        m_hadPrevious = true;
    }
    setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
}

ConfigHome::~ConfigHome() {
    if (m_path.empty())
        return;
    if (m_hadPrevious)
        setenv("XDG_CONFIG_HOME", m_previous.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

bool ConfigHome::Link(int com, const std::string& target) {
    const std::string link = PortMap(PortsFolder()).LinkPath(com);
    std::error_code error;
    // create_symlink fails on an existing name, so an earlier link goes first. The second call
    // overwrites `error`, so only its outcome is returned.
    std::filesystem::remove(link, error);
    std::filesystem::create_symlink(target, link, error);
    return !error;
}

RealWindow::RealWindow(const ConfigHome& home)
    : m_serial(PortMap(home.PortsFolder())),
      m_store(QString::fromStdString(home.Path() + "/velq/velq.conf"), QSettings::IniFormat) {
    // The services point at this object's own members and are filled in before the window is built
    // on them.
    m_services.serial = &m_serial;
    m_services.clock = &m_clock;
    m_services.timers = &m_timers;
    m_services.store = &m_store;
    m_services.system = SystemSettings::Load(m_store);
    m_services.messageBox = [this](const QString& text, const QString&, MsgIcon) {
        m_boxes.push_back(text);
        std::fprintf(stderr, "velq-bench: the window says \"%s\"\n", text.toUtf8().constData());
    };
    m_window = std::make_unique<frmMain>(m_services);
    m_form = std::make_unique<Ui::frmMain>(test::FindForm(m_window->ClientArea()));
}

RealWindow::~RealWindow() {
    m_window.reset();  // before the services it runs on
}

Ui::frmMain& RealWindow::ui() {
    return *m_form;
}

void RealWindow::Show() {
    m_window->show();
    m_window->activateWindow();
    RunFor(300);
}

bool RealWindow::OpenPort(int com, const QString& baud) {
    Ui::frmMain& u = ui();
    // A port or rate missing from the lists returns false before any selection changes or the
    // button is clicked.
    const int entry = u.ComboPort->findText(QStringLiteral("COM%1").arg(com));
    const int rate = u.Combt->findText(baud);
    if (entry < 0 || rate < 0)
        return false;
    u.ComboPort->setCurrentIndex(entry);
    u.Combt->setCurrentIndex(rate);
    u.StopBit->setCurrentIndex(0);
    u.Parity->setCurrentIndex(0);
    u.cmdOpenPort->click();
    return m_window->session().comm().PortOpen();
}

void RunFor(int ms) {
    QEventLoop loop;
    // Coarse timers may be off by about 5 %, which would distort a measured interval.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    bool timedOut = false;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // With the loop as context, a timeout still pending on return is dropped, so it cannot write
    // to the dead `timedOut`.
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    check.start();
    loop.exec();
    // The condition may have come true between the last check and the timeout, so it gets one more
    // test.
    return !timedOut || done();
}

namespace {

// Reads a /proc file into buf without touching the heap; its length.
std::size_t ReadProc(const char* path, char* buf, std::size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t got = 0;
    ssize_t n;
    // A read may return less than asked, hence the loop; one byte stays reserved for the
    // terminator, and longer content is cut off.
    while (got + 1 < size && (n = read(fd, buf + got, size - 1 - got)) > 0)
        got += static_cast<std::size_t>(n);
    close(fd);
    buf[got] = '\0';
    return got;
}

}  // namespace

double ResidentMB() {
    char buf[256];
    if (ReadProc("/proc/self/statm", buf, sizeof buf) == 0)
        return 0;
    // "size resident shared ...", in pages.
    char* end = nullptr;
    // This first number is parsed only to move `end` on to the second. With 4096-byte pages, 25600
    // resident pages give 100 MB.
    std::strtoul(buf, &end, 10);
    const unsigned long resident = std::strtoul(end, nullptr, 10);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double PeakResidentMB() {
    char buf[4096];
    if (ReadProc("/proc/self/status", buf, sizeof buf) == 0)
        return 0;
    const char* line = std::strstr(buf, "VmHWM:");
    if (!line)
        return 0;
    // The 6 skips "VmHWM:"; strtoul passes over the blanks and stops before the unit, kB.
    const unsigned long kb = std::strtoul(line + 6, nullptr, 10);
    return static_cast<double>(kb) / 1024.0;
}

}  // namespace velq::bench
