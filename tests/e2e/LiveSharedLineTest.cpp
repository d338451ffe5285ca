// The real window on a line that another program polls too, in real time:
// a second reader takes bytes we were told of, which is no
// reason to call the port lost.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "serial/cComm.h"
#include "tests/e2e/LiveWindow.h"
#include "ui_frmMain.h"

namespace velq::test {
namespace {

constexpr int kSimPort = 4;

// The lines a request of the window may end with on a shared line: its
// answer, silence, or bytes that were not its answer.
int Outcomes(const QStringList& lines) {
    int n = 0;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("接收: ")) ||
            line.startsWith(QStringLiteral("无应答")) ||
            line.startsWith(QStringLiteral("多余数据")))
            ++n;
    return n;
}

TEST(LiveSharedLine, SecondProgramPollingTheLineIsNoUnplug) {
    LiveWindow w;
    ASSERT_TRUE(w.StartSim(kSimPort, {"--quiet"}));
    w.Load();
    w.ui().Slaveaddr->setText(QStringLiteral("1"));
    ASSERT_TRUE(w.OpenPort(kSimPort, QStringLiteral("9600")));

    QProcess mbpoll;
    mbpoll.setProgram(QStringLiteral("mbpoll"));
    mbpoll.setArguments(
        {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QStringLiteral("9600"),
         QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-a"), QStringLiteral("1"),
         QStringLiteral("-0"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-c"),
         QStringLiteral("12"), QStringLiteral("-l"), QStringLiteral("200"), QStringLiteral("-o"),
         QStringLiteral("0.5"), QString::fromStdString(w.sim.TerminalPath())});
    mbpoll.setProcessChannelMode(QProcess::MergedChannels);
    mbpoll.start();
    ASSERT_TRUE(mbpoll.waitForStarted(5000)) << mbpoll.errorString().toStdString();

    // Fifteen reads of CH1 of our own, each waited for to its end, and the
    // other program's two next polls between one and the next.
    QByteArray polled;
    const auto polls = [&] {
        polled += mbpoll.readAll();
        return polled.count("[40]") + polled.count("failed");
    };
    QElapsedTimer t;
    int asked = 0;
    bool ended = true;
    for (t.start(); asked < 15 && t.elapsed() < 120000;) {
        const int before = Outcomes(w.MonitorLines());
        w.ui().Command8->click();
        ++asked;
        ended = LiveWindow::WaitFor([&] { return Outcomes(w.MonitorLines()) > before; }, 20000);
        if (!ended || w.MonitorLines().filter(QStringLiteral("串口已断开")).size() > 0)
            break;
        const qsizetype seen = polls();
        LiveWindow::WaitFor([&] { return polls() >= seen + 2; }, 20000);
    }
    polls();
    const bool stillPolling = mbpoll.state() == QProcess::Running;
    mbpoll.kill();
    mbpoll.waitForFinished(2000);

    EXPECT_TRUE(stillPolling) << polled.toStdString();
    EXPECT_TRUE(ended) << "request " << asked << " had no outcome";
    EXPECT_GE(asked, 10);
    const QStringList lines = w.MonitorLines();
    EXPECT_TRUE(lines.filter(QStringLiteral("串口已断开")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(w.window->session().comm().PortOpen());
    // The other program was on the line all along. What it got is its own
    // affair: the two readers take each other's bytes.
    EXPECT_GE(polled.count("[40]") + polled.count("failed"), 30) << polled.toStdString();

    // Alone again (once the other program's last answer has come and gone),
    // the window's read gets its answer.
    LiveWindow::WaitFor([] { return false; }, 500);
    const auto answers = [&] { return w.MonitorLines().filter(QStringLiteral("接收: ")).size(); };
    const qsizetype before = answers();
    w.ui().Command8->click();
    EXPECT_TRUE(LiveWindow::WaitFor([&] { return answers() > before; }, 20000))
        << w.MonitorLines().mid(w.MonitorLines().size() - 12).join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace velq::test
