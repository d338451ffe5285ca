/*
 * Runs the real main window against a simulator process and reads back what each side saw. The
 * constructor fills the service table with a real clock, real timers, a private ini file and a
 * recorder for message boxes. Ports are linked first, then Load builds the serial backend, the
 * router and the window on top of them, and only then can a port be opened by clicking the
 * window's own controls. Waiting is done by running the event loop, and results come from the
 * monitor text and the simulator's log.
 */
#include "tests/e2e/LiveWindow.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "serial/PortMap.h"
#include "serial/cComm.h"
#include "testing/FormBinding.h"
#include "ui_frmMain.h"

namespace velq::test {

LiveWindow::LiveWindow() {
    store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("velq.conf")),
                                        QSettings::IniFormat);
    services.clock = &clock;
    services.timers = &timers;
    services.store = store.get();
    services.messageBox = [this](const QString& text, const QString& title, MsgIcon icon) {
        boxes.push_back({text, title, icon});
    };
    services.openUrl = [](const QUrl&) { return false; };
}

LiveWindow::~LiveWindow() {
    // The window closes its port before the simulator and the terminal go.
    window.reset();
    // The router was built on *serial, so it goes before it.
    ports.reset();
    serial.reset();
}

::testing::AssertionResult LiveWindow::StartSim(int com, const std::vector<std::string>& args) {
    std::vector<std::string> all{"--com", std::to_string(com)};
    all.insert(all.end(), args.begin(), args.end());
    std::string error;
    if (!sim.Start(VELQ_SIM_PATH, all, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LiveWindow::LinkSilentTerminal(int com) {
    silent = std::make_unique<Pty>();
    if (!silent->Ok())
        return ::testing::AssertionFailure() << "no pseudo-terminal";
    std::string error;
    if (!sim.LinkPort(com, silent->SlavePath(), error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

frmMain& LiveWindow::Load() {
    std::string error;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; on
    // failure the loading goes on.
    EXPECT_TRUE(sim.ShadowOtherPorts(error)) << error;
    serial = std::make_unique<QtSerialBackend>(PortMap(sim.PortLinkFolder()));
    ports = std::make_unique<PortRouter>(*serial, network);
    services.serial = ports.get();
    services.networkPorts = &networkPorts;
    window = std::make_unique<frmMain>(services);
    window->show();
    return *window;
}

bool LiveWindow::OpenPort(int com, const QString& baud) {
    Ui::frmMain& u = ui();
    // An entry not in the list gives -1, which clears the selection; no error is raised here.
    u.ComboPort->setCurrentIndex(u.ComboPort->findText(QStringLiteral("COM%1").arg(com)));
    u.Combt->setCurrentIndex(u.Combt->findText(baud));
    u.cmdOpenPort->click();
    return window->session().comm().PortOpen();
}

bool LiveWindow::OpenEntry(const QString& entry) {
    Ui::frmMain& u = ui();
    u.ComboPort->setCurrentIndex(u.ComboPort->findText(entry));
    u.cmdOpenPort->click();
    // A network port connects while the window goes on.
    WaitFor([this] { return !window->Connecting(); }, 30000);
    return window->session().comm().PortOpen();
}

bool LiveWindow::WaitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with 0
    // ms, and one met during the last nap still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A short nap in the event loop: timers and the port keep running.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool LiveWindow::WaitForReply(int ms) {
    const int seen = m_repliesSeen;
    const bool got = WaitFor([&] { return Echoes(QStringLiteral("接收: ")).size() > seen; }, ms);
    // Counted afresh, also after a timeout: if 2 were seen and 4 are there now, the next call
    // waits for a fifth.
    m_repliesSeen = static_cast<int>(Echoes(QStringLiteral("接收: ")).size());
    return got;
}

Ui::frmMain& LiveWindow::ui() const {
    // A test may build the window anew.
    if (!form || !formOf || formOf != &window->ClientArea()) {
        form = std::make_unique<Ui::frmMain>(test::FindForm(window->ClientArea()));
        formOf = &window->ClientArea();
    }
    return *form;
}

QStringList LiveWindow::MonitorLines() const {
    QString text = ui().txtMonitor->toPlainText();
    text.remove(QLatin1Char('\r'));
    return text.split(QLatin1Char('\n'));
}

QStringList LiveWindow::Echoes(const QString& heading) const {
    const QStringList lines = MonitorLines();
    QStringList out;
    // A heading on the last line is skipped, as no hex line follows it yet.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == heading)
            out.push_back(lines[i + 1]);
    return out;
}

QStringList LiveWindow::SimSent() const {
    // "     0.515 tx 01 03 02 00 7B F8 67", possibly with a note of faults after it.
    static const QRegularExpression tx(
        QStringLiteral("^\\s*[0-9.]+ tx ((?:[0-9A-F]{2})(?: [0-9A-F]{2})*)"),
        QRegularExpression::MultilineOption);
    QStringList out;
    auto it = tx.globalMatch(SimLog());
    while (it.hasNext())
        out.push_back(it.next().captured(1));
    return out;
}

// One bad field voids the whole line: "01 1FF" gives no bytes, just as an empty line does.
Bytes HexBytes(const QString& line) {
    Bytes out;
    for (const QString& field : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint v = field.toUInt(&ok, 16);
        if (!ok || v > 0xFF)
            return {};
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace velq::test
