/*
 * Builds the menu bar and ties its entries to the session, the main window and the side windows
 * for trend, statistics, bus scan and listening. Session signals (port state, scans, continuous
 * reading, reconnection, channel values) arrive through subscriptions made during construction;
 * they move check marks, enable or disable entries through UpdateActions, and feed the trend
 * history and the recorder. Entries connected to toggled react to setChecked in code just as to
 * the operator, and several paths here rely on that. The subscriptions capture this object, so the
 * destructor takes them back first.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGlobal>
#include <algorithm>
#include <utility>
#include <vector>

#include <QMessageBox>
#include "app/AppDialogs.h"
#include "app/AppServices.h"
#include "app/BusScanWindow.h"
#include "app/ConfigTransfer.h"
#include "app/DetectionHandlers.h"
#include "app/ListenWindow.h"
#include "app/ModOpenFile.h"
#include "app/PortList.h"
#include "app/ReadInterval.h"
#include "app/RecordingControl.h"
#include "app/ScreenFit.h"
#include "app/StatisticsWindow.h"
#include "app/StatusBar.h"
#include "app/TrendHistory.h"
#include "app/TrendWindow.h"
#include "app/WindowSide.h"
#include "app/WindowStack.h"
#include "detect/cAutoComm.h"
#include "device/NumberText.h"
#include "modbus/FrameCodec.h"
#include "modbus/LineStatistics.h"
#include "modbus/ReplyMatch.h"
#include "modbus/RequestCycle.h"
#include "serial/NetworkPorts.h"
#include "serial/cComm.h"
#include "session/SafeFile.h"
#include "session/Session.h"

#ifndef VELQ_VERSION
// Used when the build passes no version. It must be a string literal, because About puts it into
// QStringLiteral.
#define VELQ_VERSION "unknown"
#endif

namespace velq {

namespace {

QAction* AddEntry(QMenu& menu, const QString& text, const QKeySequence& keys, const char* name) {
    QAction* action = menu.addAction(text);
    action->setShortcut(keys);
    action->setObjectName(QLatin1String(name));
    // The window's own keys stay with the window, never with its dialogs.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

}  // namespace

// The order matters. Build creates the actions that the subscriptions and RecordingControl use,
// and it connects their handlers, which the stored choices below depend on. UpdateActions comes
// last, to bring the entries in line with the port's present state.
MainMenu::MainMenu(WindowSide& window, QMenuBar& bar)
    : QObject(&window.Widget()), m_window(window), m_history(std::make_unique<TrendHistory>()) {
    Build(bar);
    ContinuousReading& continuous = m_window.session().Continuous();
    // A reading can also start without the menu, for example when the session resumes it after a
    // reconnection. Checking the entry then calls ToggleContinuous(true), which returns at once if
    // the reading is running.
    m_continuousStartedId = continuous.Started().Attach([this](int ms) {
        m_history->SetReadingInterval(ms);
        m_window.Status().SetActivity(QLatin1String(kContinuousStatusKey),
                                      tr("连续读取 每 %1 ms").arg(ms));
        m_continuousRead->setChecked(true);
    });
    // Unchecking calls ToggleContinuous(false), which resets the history's interval and calls Stop
    // again. If the operator unchecked the entry, it is already off and setChecked emits nothing,
    // so the two do not call each other endlessly.
    m_continuousStoppedId = continuous.Stopped().Attach([this](bool) {
        m_window.Status().SetActivity(QLatin1String(kContinuousStatusKey), QString());
        m_continuousRead->setChecked(false);
    });
    m_recording = std::make_unique<RecordingControl>(window, *m_record);
    // Connected to triggered, which setChecked does not emit, so moving the check mark from code
    // does not open the choice again.
    connect(m_record, &QAction::triggered, this, [this] { m_recording->Choose(); });

    // The entries follow the port (opened, closed, lost) and the scans.
    m_portStateId = m_window.session().comm().OnPortState().Attach(
        [this](cComm::PortState) { UpdateActions(); });
    m_detectionId =
        m_window.session().cycle().DetectionChanged().Attach([this](bool) { UpdateActions(); });

    // The statistics count each end and each late reply before these hear
    // of it: the window shown follows them.
    const auto counted = [this] {
        if (m_statsWindow)
            m_statsWindow->CountsChanged();
    };
    m_statsFinishedId =
        m_window.session().cycle().Finished().Attach([counted](const Outcome&) { counted(); });
    m_statsStrayId =
        m_window.session().cycle().Stray().Attach([counted](const Bytes&) { counted(); });

    // Done before the stored choices are read: checking auto reconnect below enables it at once,
    // and by then its serial source and subscribers are in place.
    BuildReconnect();
    if (QSettings* store = m_window.services().store) {
        // Only "1" means on. Checking the entry emits toggled, so ToggleShowTime applies the
        // choice; a missing or other value leaves the entry unchecked and emits nothing.
        const bool showTime =
            store->value(QLatin1String(kConfigShowTimeKey)).toString() == QLatin1String("1");
        m_showTime->setChecked(showTime);
        const bool reconnect =
            store->value(QLatin1String(kConfigAutoReconnectKey)).toString() == QLatin1String("1");
        m_autoReconnect->setChecked(reconnect);
    }

    FeedTrend();
    UpdateActions();
}

// Each Attach made by this class has its Detach here, and the clock callback is replaced by an
// empty one, because the session could otherwise call into a destroyed object.
MainMenu::~MainMenu() {
    ContinuousReading& continuous = m_window.session().Continuous();
    continuous.Started().Detach(m_continuousStartedId);
    continuous.Stopped().Detach(m_continuousStoppedId);
    Reconnect& reconnect = m_window.session().AutoReconnect();
    reconnect.RetryStarted().Detach(m_retryId);
    reconnect.Restored().Detach(m_restoredId);
    m_window.session().Lost().Detach(m_lostId);
    m_window.session().ChannelReadings().Detach(m_readingsId);
    m_window.session().SetWallClock({});
    m_window.session().comm().OnPortState().Detach(m_portStateId);
    m_window.session().cycle().DetectionChanged().Detach(m_detectionId);
    m_window.session().cycle().Finished().Detach(m_statsFinishedId);
    m_window.session().cycle().Stray().Detach(m_statsStrayId);
    // The recorder can go now that the readings subscription that calls it is detached. The trend
    // window holds a reference to m_history, so it is deleted here, before the members are
    // destroyed.
    m_recording.reset();
    delete m_trendWindow.data();
    delete m_statsWindow.data();
    delete m_busScanWindow.data();
    // The listening window lets the line go with it; the main window, on
    // its way out too, is not told.
    if (m_listenWindow)
        m_listenWindow->disconnect(this);
    delete m_listenWindow.data();
}

void MainMenu::FeedTrend() {
    // Every read of channel values the session saw end, from any command; a
    // read that failed is a gap.
    Session& session = m_window.session();
    // The session gets the window's clock, the same one that stamps outages in BuildReconnect.
    session.SetWallClock([this] { return m_window.Now().toMSecsSinceEpoch(); });
    m_readingsId = session.ChannelReadings().Attach([this](const ChannelRead& read) {
        TrendHistory::Row row;
        // Values are indexed from the read's start, the row by channel: first 2 and count 3 mark
        // channels 2, 3 and 4, taking values 0, 1 and 2. Without values the same channels are
        // marked as both asked and failed.
        for (int k = 0; k < read.count; ++k) {
            const int ch = read.first + k;
            row.asked |= TrendHistory::Row::Bit(ch);
            if (!read.values) {
                row.failed |= TrendHistory::Row::Bit(ch);
                continue;
            }
            const std::int16_t value = (*read.values)[static_cast<std::size_t>(k)];
            row.tenths[static_cast<std::size_t>(ch)] = value;
            // The error mark is stored as the value too; the bit in errors is what tells it from a
            // measurement.
            if (value == kErrorMark)
                row.errors |= TrendHistory::Row::Bit(ch);
        }
        // The history takes failed reads as well, while the recorder below gets only those that
        // brought values.
        m_history->AddReading(read.ms, row);
        // The station that answered: a read to station 0 takes any.
        if (read.values)
            m_recording->Take(read.station, row);
    });
}

void MainMenu::BuildReconnect() {
    Session& session = m_window.session();
    if (m_window.services().adapterSerials)
        session.AutoReconnect().SetSerialSource(m_window.services().adapterSerials);
    // The outage is a gap in every channel's line.
    m_lostId = session.Lost().Attach(
        [this](std::int32_t) { m_history->AddOutage(m_window.Now().toMSecsSinceEpoch()); });
    m_retryId = session.AutoReconnect().RetryStarted().Attach([this](int port) {
        m_window.AddMonitorLine(
            tr("自动重连: 每 %1 秒重试 %2")
                .arg(QString::number(Reconnect::kRetryMs / 1000), PortName(port)));
    });
    m_restoredId = session.AutoReconnect().Restored().Attach(
        [this](const LineChoice& line, int was) { Restored(line, was); });
}

// Falls back to the number when the port list has no text for the port: 7 gives COM7.
QString MainMenu::PortName(int port) const {
    const QString name = m_window.PortEntryText(port);
    return name.isEmpty() ? QStringLiteral("COM") + QString::number(port) : name;
}

// Runs on toggled, so it also serves the constructor's restore of the stored choice. Without a
// store the setting lasts for this run only.
void MainMenu::ToggleAutoReconnect(bool on) {
    m_window.session().AutoReconnect().SetEnabled(on);
    if (QSettings* store = m_window.services().store) {
        store->setValue(QLatin1String(kConfigAutoReconnectKey),
                        on ? QStringLiteral("1") : QStringLiteral("0"));
        store->sync();
    }
}

void MainMenu::Restored(const LineChoice& line, int was) {
    // An adapter may come back under another number. With was 3 and line.port 5 the monitor gets a
    // line naming both COM5 and COM3, then the restored line; with equal numbers only the latter.
    if (line.port != was)
        m_window.AddMonitorLine(
            tr("COM%1 (原COM%2) 已重新连接").arg(QString::number(line.port), QString::number(was)));
    // A network port is named as the port list names it, not by its number.
    m_window.AddMonitorLine(NetworkPorts::IsNetworkPort(line.port)
                                ? tr("连接已恢复: %1").arg(PortName(line.port))
                                : tr("串口已恢复: COM%1").arg(line.port));
    // The session takes up the continuous reading that ran after this.
    UpdateActions();
}

// Creates the entries, adds them to the main window so that their shortcuts work there, and
// connects them last. A new entry needs all three steps, and a place in UpdateActions if it
// depends on the port.
void MainMenu::Build(QMenuBar& bar) {
    bar.setObjectName(QStringLiteral("MenuBar"));
    // The menus use the size of the window's frames, not of its title.
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(10.5);
    bar.setFont(font);

    QMenu* file = m_fileMenu = bar.addMenu(tr("文件(&F)"));
    file->setObjectName(QStringLiteral("MenuFile"));
    m_saveConfig = AddEntry(*file, tr("保存模块配置(&S)…"), QKeySequence::Save, "actionSaveConfig");
    m_loadConfig = AddEntry(*file, tr("载入模块配置(&L)…"), QKeySequence::Open, "actionLoadConfig");
    file->addSeparator();
    m_saveLog = AddEntry(*file, tr("保存记录(&R)…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                         "actionSaveLog");
    m_record =
        AddEntry(*file, tr("记录数据(&D)…"), QKeySequence(Qt::CTRL | Qt::Key_D), "actionRecord");
    m_record->setCheckable(true);
    file->addSeparator();
    m_exit = AddEntry(*file, tr("退出(&X)"), QKeySequence(Qt::CTRL | Qt::Key_Q), "actionExit");

    QMenu* tools = m_toolsMenu = bar.addMenu(tr("工具(&T)"));
    tools->setObjectName(QStringLiteral("MenuTools"));
    m_autoDetect = AddEntry(*tools, tr("自动查找(&A)"), QKeySequence(Qt::CTRL | Qt::Key_F),
                            "actionAutoDetect");
    m_refreshPorts =
        AddEntry(*tools, tr("刷新串口(&P)"), QKeySequence(Qt::Key_F5), "actionRefreshPorts");
    m_networkPorts = AddEntry(*tools, tr("网络端口(&N)…"), QKeySequence(Qt::CTRL | Qt::Key_N),
                              "actionNetworkPorts");
    tools->addSeparator();
    m_continuousRead = AddEntry(*tools, tr("连续读取(&C)…"), QKeySequence(Qt::CTRL | Qt::Key_R),
                                "actionContinuousRead");
    m_continuousRead->setCheckable(true);
    m_trend = AddEntry(*tools, tr("趋势图(&G)"), QKeySequence(Qt::CTRL | Qt::Key_G), "actionTrend");
    m_statistics = AddEntry(*tools, tr("通信统计(&S)…"), QKeySequence(Qt::CTRL | Qt::Key_I),
                            "actionStatistics");
    m_busScan =
        AddEntry(*tools, tr("扫描总线(&B)…"), QKeySequence(Qt::CTRL | Qt::Key_B), "actionBusScan");
    m_listen =
        AddEntry(*tools, tr("监听总线(&M)…"), QKeySequence(Qt::CTRL | Qt::Key_M), "actionListen");
    tools->addSeparator();
    m_autoReconnect = AddEntry(*tools, tr("自动重连"), QKeySequence(), "actionAutoReconnect");
    m_autoReconnect->setCheckable(true);
    m_showTime =
        AddEntry(*tools, tr("显示时间(&T)"), QKeySequence(Qt::CTRL | Qt::Key_T), "actionShowTime");
    m_showTime->setCheckable(true);

    QMenu* help = bar.addMenu(tr("帮助(&H)"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    m_about = AddEntry(*help, tr("关于(&A)"), QKeySequence(Qt::Key_F1), "actionAbout");

    // The menu bar's actions are the window's: their keys work wherever the
    // focus is in it.
    for (QAction* a : {m_saveConfig, m_loadConfig, m_saveLog, m_record, m_exit, m_autoDetect,
                       m_refreshPorts, m_networkPorts, m_continuousRead, m_trend, m_statistics,
                       m_busScan, m_listen, m_autoReconnect, m_showTime, m_about})
        m_window.Widget().addAction(a);

    // Closing the window, instead of quitting the application, runs its close event as the title
    // bar's button does.
    connect(m_exit, &QAction::triggered, &m_window.Widget(), [this] { m_window.Widget().close(); });
    connect(m_autoDetect, &QAction::triggered, this, [this] { AutoDetect(); });
    connect(m_refreshPorts, &QAction::triggered, this, [this] { m_window.RefreshPorts(); });
    connect(m_networkPorts, &QAction::triggered, this, [this] { m_window.EditNetworkPorts(); });
    connect(m_saveLog, &QAction::triggered, this, [this] { SaveLog(); });
    // The next three entries use toggled, not triggered, since code also sets their check marks
    // and the effect has to follow.
    connect(m_showTime, &QAction::toggled, this, [this](bool on) { ToggleShowTime(on); });
    connect(m_autoReconnect, &QAction::toggled, this, [this](bool on) { ToggleAutoReconnect(on); });
    connect(m_continuousRead, &QAction::toggled, this, [this](bool on) { ToggleContinuous(on); });
    connect(m_saveConfig, &QAction::triggered, this, [this] { m_window.Transfer().SaveConfig(); });
    connect(m_loadConfig, &QAction::triggered, this, [this] { m_window.Transfer().LoadConfig(); });
    connect(m_trend, &QAction::triggered, this, [this] { OpenTrend(); });
    connect(m_statistics, &QAction::triggered, this, [this] { OpenStatistics(); });
    connect(m_busScan, &QAction::triggered, this, [this] { OpenBusScan(); });
    connect(m_listen, &QAction::triggered, this, [this] { OpenListen(); });
    connect(m_about, &QAction::triggered, this, [this] { About(); });
}

ConfigTransfer& MainMenu::Config() {
    return m_window.Transfer();
}

TrendWindow* MainMenu::Trend() const {
    return m_trendWindow.data();
}

bool MainMenu::Scanning() const {
    return m_window.session().cycle().Detecting();
}

// Recomputes the entries from three facts: port open, scan running, listening. With the port open
// and nothing else going on, saving, loading and continuous reading are enabled, while refreshing
// and editing ports are not. Call it whenever one of the three changes.
void MainMenu::UpdateActions() {
    const bool open = m_window.session().comm().PortOpen();
    const bool scanning = Scanning();
    const bool sending = !m_listening;
    // Chosen while the port is open, it says why it cannot run.
    m_autoDetect->setEnabled(!scanning && sending);
    m_refreshPorts->setEnabled(!open && !scanning);
    // The list is edited while no port is open, as the port list is chosen from.
    m_networkPorts->setEnabled(!open && !scanning && m_window.services().networkPorts);
    m_saveConfig->setEnabled(open && !scanning && sending);
    m_loadConfig->setEnabled(open && !scanning && sending);
    m_continuousRead->setEnabled(open && !scanning && sending);
    m_busScan->setEnabled(sending);
    // A scan's probes would go out on the line another master polls.
    m_listen->setEnabled(!scanning);
    // While listening the entries that would send say why; their own
    // tooltip (their text) comes back afterwards.
    const QString why = m_listening ? tr("监听中, 不发送") : QString();
    for (QAction* a : {m_autoDetect, m_saveConfig, m_loadConfig, m_continuousRead, m_busScan})
        a->setToolTip(why);
    // A QMenu shows no tooltips by default, so they are switched on just while there is a reason
    // to display.
    for (QMenu* menu : {m_fileMenu, m_toolsMenu})
        menu->setToolTipsVisible(m_listening);
    // Unchecking goes through ToggleContinuous(false) and so stops the reading; if the entry is
    // already unchecked, nothing is emitted.
    if (!open) {
        // Closed by the operator or lost: nothing more goes out (a transfer
        // hears of it from the session).
        m_continuousRead->setChecked(false);
    }
}

// Checking the entry asks for an interval before anything starts, so every way out without a start
// has to uncheck it again. That comes back here with false, where Stop is called even if nothing
// was running.
void MainMenu::ToggleContinuous(bool on) {
    ContinuousReading& continuous = m_window.session().Continuous();
    if (!on) {
        m_history->SetReadingInterval(0);
        return continuous.Stop();
    }
    // Reached when the Started subscription checks the entry for a reading begun elsewhere: it
    // must not ask for an interval again.
    if (continuous.Running())
        return;
    AppServices& services = m_window.services();
    QInputDialog ask(&m_window.Widget());
    ask.setObjectName(QStringLiteral("ReadInterval"));
    ask.setWindowTitle(tr("连续读取"));
    ask.setLabelText(tr("读取间隔 (毫秒):"));
    ask.setInputMode(QInputDialog::IntInput);
    ask.setIntRange(ContinuousReading::kMinIntervalMs, ContinuousReading::kMaxIntervalMs);
    ask.setIntStep(100);
    ask.setIntValue(StoredReadInterval(services));
    // The dialog runs its own event loop, so the port may close or be lost while it is open; an
    // accepted interval is then dropped and not stored.
    if (ExecDialog(services, ask) != QDialog::Accepted || !m_window.session().comm().PortOpen()) {
        m_continuousRead->setChecked(false);
        return;
    }
    const int ms = ask.intValue();
    if (services.store) {
        services.store->setValue(QLatin1String(kConfigReadIntervalKey), QString::number(ms));
        services.store->sync();
    }
    continuous.Start(ms);
}

// The entry stays enabled while the port is open so that choosing it can explain itself with a
// message. A scan already running is ignored silently.
void MainMenu::AutoDetect() {
    if (Scanning())
        return;
    const WindowHooks hooks = m_window.Hooks();
    if (m_window.session().comm().PortOpen()) {
        hooks.MessageBox(tr("请先关闭串口"), QString(), MsgIcon::Information);
        return;
    }
    // What the hidden button's click does, with its rules.
    m_window.StartDetection();
    UpdateActions();
}

void MainMenu::SaveLog() {
    const AppServices& services = m_window.services();
    const QString suggested = QStringLiteral("velq-%1.txt")
                                  .arg(m_window.Now().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    const QString path =
        SaveFileName(services, &m_window.Widget(), FileKind::MonitorRecord, tr("保存记录"),
                     suggested, tr("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    // Read after the file dialog returns, so lines that arrived while it was open are saved too.
    const QByteArray text = m_window.MonitorText().toUtf8();
    if (const auto failure = SaveWhole(path, text)) {
        // Both strings go into one arg() call, which fills the places in a single pass: a path
        // containing "%2" is kept as it is.
        m_window.Hooks().MessageBox(tr("保存失败: %1\n%2").arg(path, failure->Reason()), QString(),
                                    MsgIcon::Warning);
        return;
    }
    m_window.AddMonitorLine(tr("记录已保存: %1").arg(path));
}

// Stored as "1" or "0", the form the constructor compares against, and synced at once instead of
// waiting for the settings object to do it.
void MainMenu::ToggleShowTime(bool on) {
    m_window.SetShowTime(on);
    if (QSettings* store = m_window.services().store) {
        store->setValue(QLatin1String(kConfigShowTimeKey),
                        on ? QStringLiteral("1") : QStringLiteral("0"));
        store->sync();
    }
}

// A window shortcut works only in windows that hold the action, hence the sharing. Call this once
// per view: a second call would add a second close action with the same keys and make them
// ambiguous.
void MainMenu::ShareKeys(QWidget& view) {
    // The menu's keys work while the view is the active window, as in the
    // main window; Esc and Ctrl+W close the view itself.
    for (QAction* a : m_window.Widget().actions())
        view.addAction(a);
    auto* close = new QAction(tr("关闭"), &view);
    close->setObjectName(QStringLiteral("actionCloseView"));
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(close, &QAction::triggered, &view, &QWidget::close);
    view.addAction(close);
}

// Creates the window on first use and afterwards brings the existing one forward. The history is
// fed from the menu's construction on, so readings from before the first opening are already
// there.
void MainMenu::OpenTrend() {
    if (!m_trendWindow) {
        m_trendWindow =
            new TrendWindow(*m_history, m_window.services(), m_window.Hooks(), &m_window.Widget());
        KeepOnScreen(*m_trendWindow);
        ShareKeys(*m_trendWindow);
    }
    m_trendWindow->show();
    m_trendWindow->raise();
    m_trendWindow->activateWindow();
}

StatisticsWindow* MainMenu::StatisticsView() const {
    return m_statsWindow.data();
}

// Shows the session's own statistics object, so it includes what was counted before the window
// opened. Later changes reach it through the CountsChanged calls set up in the constructor.
void MainMenu::OpenStatistics() {
    if (!m_statsWindow) {
        m_statsWindow = new StatisticsWindow(m_window.session().Statistics(),
                                             *m_window.services().timers, &m_window.Widget());
        KeepOnScreen(*m_statsWindow);
        ShareKeys(*m_statsWindow);
    }
    m_statsWindow->show();
    m_statsWindow->raise();
    m_statsWindow->activateWindow();
}

void MainMenu::OpenBusScan() {
    if (!m_busScanWindow) {
        m_busScanWindow = new BusScanWindow(m_window);
        KeepOnScreen(*m_busScanWindow);
    }
    m_busScanWindow->show();
    m_busScanWindow->raise();
    m_busScanWindow->activateWindow();
}

void MainMenu::OpenListen() {
    AppServices& services = m_window.services();
    // Uses the message hook from the services when one is set, and a plain QMessageBox otherwise.
    const auto refuse = [&](const QString& text) {
        if (services.messageBox)
            services.messageBox(text, services.system.AppTitle, MsgIcon::Warning);
        else
            QMessageBox::warning(&m_window.Widget(), services.system.AppTitle, text);
    };
    // One owner of the port at a time: the window's line is closed first.
    if (m_window.session().comm().PortOpen())
        return refuse(tr("请先关闭串口"));
    if (Scanning())
        return;
    const LineChoice line = m_window.ChosenLine();
    if (line.port <= 0)
        return refuse(tr("请选择串口"));
    // An earlier listening window holds the port until its destructor closes it, so it must go
    // before the new one opens the line. Its destroyed signal also runs SetListening(false), which
    // therefore happens before the SetListening(true) below.
    delete m_listenWindow.data();
    // A lost line retried would open again under the listener and send.
    m_window.session().AutoReconnect().Cancel();
    m_listenWindow = new ListenWindow(services, line, m_window.PortEntryText(line.port),
                                      services.system.ReplyTimeoutMs, &m_window.Widget());
    // Closing the window deletes it, and the destroyed signal connected below then ends the
    // listening state. Without this attribute a closed window would keep the port and the sending
    // entries would stay disabled.
    m_listenWindow->setAttribute(Qt::WA_DeleteOnClose);
    SetListening(true);
    connect(m_listenWindow, &QObject::destroyed, this, [this] { SetListening(false); });
    KeepOnScreen(*m_listenWindow);
    m_listenWindow->show();
    m_listenWindow->raise();
}

// The flag is set first because UpdateActions reads it to decide which entries may send.
void MainMenu::SetListening(bool on) {
    m_listening = on;
    m_window.SetListening(on);
    UpdateActions();
}

ListenWindow* MainMenu::Listener() const {
    return m_listenWindow.data();
}

BusScanWindow* MainMenu::BusScanner() const {
    return m_busScanWindow.data();
}

// The dialog lives on the stack and ExecDialog runs it to its end, so the link handler can hold
// services by reference.
void MainMenu::About() {
    const AppServices& services = m_window.services();
    QDialog box(&m_window.Widget());
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(tr("关于"));
    auto* text = new QLabel(&box);
    text->setObjectName(QStringLiteral("AboutText"));
    text->setTextFormat(Qt::RichText);
    // The address comes from the settings store: shown as text, opened only
    // when it is a web address.
    const QString url = services.system.MakerUrl.toHtmlEscaped();
    // The title and the address are escaped because the label reads rich text: an ampersand in the
    // address becomes &amp;amp; and is shown and linked as a plain one.
    text->setText(tr("<p><b>%1</b></p>"
                     "<p>版本 %2<br>Qt %3</p>"
                     "<p><a href=\"%4\">%4</a></p>"
                     "<p>Copyright (c) 2026 the velq authors<br>"
                     "本软件按 MIT 许可证发布。<br>"
                     "它使用的 Qt 按 GNU LGPL v3 许可证发布。</p>")
                      .arg(services.system.AppTitle.toHtmlEscaped(), QStringLiteral(VELQ_VERSION),
                           QString::fromLatin1(qVersion()), url));
    // If the label opened links itself it would not emit linkActivated, and the click would bypass
    // ShellOpenDocument.
    text->setOpenExternalLinks(false);
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(text, &QLabel::linkActivated, &box,
            [&services](const QString& link) { ShellOpenDocument(services, link); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text);
    layout->addWidget(buttons);
    ExecDialog(services, box);
}

}  // namespace velq
