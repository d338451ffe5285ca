/*
 * Turns termination signals into a call made from Qt's event loop. OnSignal writes the signal
 * number to a non-blocking pipe, a socket notifier wakes Drain, and Drain passes the last number
 * read to m_quit. On Windows no handler is installed.
 */
#include "app/QuitOnSignals.h"

#include <QApplication>
#include <QSettings>
#include <QSocketNotifier>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace velq {

namespace {

#ifndef _WIN32
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
    // The handler may interrupt code that is about to look at errno, which write can change.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to quit.
    (void)!::write(g_pipe[1], &number, 1);
    errno = saved;
}
#endif

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void(int)> quit, QObject* parent)
    : QObject(parent), m_quit(std::move(quit)) {
#ifndef _WIN32
    // A second object stops here without a notifier, so its destructor leaves the first one's pipe
    // and handlers alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
#endif
}

QuitOnSignals::~QuitOnSignals() {
#ifndef _WIN32
    if (!m_notifier)
        return;
    // The handlers go before the pipe is closed; otherwise a late signal would write to a closed
    // or reused descriptor.
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
}

void QuitOnSignals::Drain() {
#ifndef _WIN32
    unsigned char number = 0;
    int last = 0;
    // Signals that piled up are read together and lead to one quit call.
    while (::read(g_pipe[0], &number, 1) == 1)
        last = number;
    if (last != 0 && m_quit)
        m_quit(last);
#endif
}

void CloseWindowsAndQuit(QSettings* store) {
    QApplication::closeAllWindows();
    if (store)
        store->sync();
    QCoreApplication::exit(0);
}

}  // namespace velq
