#pragma once

#include <QObject>
#include <functional>

class QSettings;
class QSocketNotifier;

namespace velq {

// Ends the program in good order on SIGTERM, SIGINT and SIGHUP: a signal
// handler may do next to nothing, so it only writes the signal's number to a
// pipe, and the event loop then runs `quit` with it. Only one may exist; the
// signals go back to their default when it goes.
class QuitOnSignals : public QObject {
  public:
    explicit QuitOnSignals(std::function<void(int signal)> quit, QObject* parent = nullptr);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    bool Installed() const { return m_notifier != nullptr; }

  private:
    void Drain();

    std::function<void(int)> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};

// What the program does on such a signal: every window closes as if the
// operator closed it (the main window's unload closes the port, so its lock
// file goes), the settings are written out, and the event loop ends with 0.
void CloseWindowsAndQuit(QSettings* store);

}  // namespace velq
