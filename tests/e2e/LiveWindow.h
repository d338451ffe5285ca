#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/frmMain.h"
#include "serial/Bytes.h"
#include "serial/Clock.h"
#include "serial/NetworkPorts.h"
#include "serial/PortRouter.h"
#include "serial/QtNetworkBackend.h"
#include "serial/QtSerialBackend.h"
#include "serial/QtTimerScheduler.h"
#include "session/Session.h"
#include "tests/support/Pty.h"
#include "tests/support/SimProcess.h"

namespace velq::test {

// The real main window on the real serial library, clock and timers, with
// velq-sim on a pseudo-terminal as the module, waiting in real time. The
// window sees the ports of the simulator's private port-link folder and no
// device of the machine; settings go to a private ini file and message
// boxes are recorded, never shown.
//
//   LiveWindow w;
//   ASSERT_TRUE(w.StartSim(4));
//   w.Load();
//   ASSERT_TRUE(w.OpenPort(4, "9600"));
//   w.ui().Command8->click();
//   ASSERT_TRUE(w.WaitForReply());
class LiveWindow {
  public:
    LiveWindow();
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    struct Box {
        QString text;
        QString title;
        MsgIcon icon;
    };

    // velq-sim as COMn, with its options; waits until it answers.
    ::testing::AssertionResult StartSim(int com, const std::vector<std::string>& args = {});
    // A terminal that never answers as COMn.
    ::testing::AssertionResult LinkSilentTerminal(int com);
    // Every port number not linked yet leads nowhere; then the window loads,
    // probing the ports, and is shown.
    frmMain& Load();
    // Selects COMn and the rate and clicks the open button; whether it opened.
    bool OpenPort(int com, const QString& baud);
    // Selects an entry of the port list by its text and clicks the open
    // button; waits for a network port's connection to be made or fail.
    bool OpenEntry(const QString& entry);

    // Runs the event loop until `done` holds or `ms` pass; whether it held.
    static bool WaitFor(const std::function<bool()>& done, int ms);
    // Waits for the next "接收: " echo after the ones seen so far; the default
    // bounds a reply that never comes, even on a loaded machine.
    bool WaitForReply(int ms = 20000);

    // The controls of the window there now, found by their names.
    Ui::frmMain& ui() const;
    // The monitor box, one entry per line.
    QStringList MonitorLines() const;
    // The hex line under each "发送: " or "接收: " heading, in order.
    QStringList Echoes(const QString& heading) const;
    // Every frame the simulator put on the line, as hex text, from its log.
    QStringList SimSent() const;
    QString SimLog() const { return QString::fromStdString(sim.Log()); }

    SimProcess sim;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;  // an ini file in dir
    std::unique_ptr<Pty> silent;       // opens like a port, never answers
    SteadyClock clock;
    QtTimerScheduler timers;
    std::unique_ptr<QtSerialBackend> serial;
    // Network ports beside the serial ones, as the program has them.
    NetworkPorts networkPorts;
    QtNetworkBackend network{networkPorts};
    std::unique_ptr<PortRouter> ports;
    AppServices services;
    std::vector<Box> boxes;
    std::unique_ptr<frmMain> window;
    mutable std::unique_ptr<Ui::frmMain> form;
    // The client area form was found in; null once that window is gone.
    mutable QPointer<QWidget> formOf;

  private:
    int m_repliesSeen = 0;
};

// The bytes of a hex line as the monitor shows it ("01 03 02 00 7B F8 67").
Bytes HexBytes(const QString& line);

}  // namespace velq::test
