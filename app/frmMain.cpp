#include "app/frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <limits>
#include <vector>

#include "app/AppDialogs.h"
#include "app/AppIcon.h"
#include "app/CaptionColours.h"
#include "app/ConfigTransfer.h"
#include "app/FormDefaults.h"
#include "app/FormStyle.h"
#include "app/MainMenu.h"
#include "app/NetworkPortsDialog.h"
#include "app/PortList.h"
#include "app/ScreenFit.h"
#include "app/StatusBar.h"
#include "app/StatusFeed.h"
#include "app/TransactionMonitor.h"
#include "app/WindowPlacement.h"
#include "app/WindowStack.h"
#include "modbus/RequestCycle.h"
#include "serial/NetworkPorts.h"
#include "serial/OpenFailureText.h"
#include "serial/PortMap.h"
#include "serial/cComm.h"
#include "session/Session.h"
#include "ui_frmMain.h"

namespace velq {

frmMain::frmMain(AppServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_ui(std::make_unique<Ui::frmMain>()),
      m_client(new QWidget(this)),
      m_menuBar(new QMenuBar(this)),
      m_scroll(new QScrollArea(this)),
      m_statusBar(new StatusBar(this)),
      m_session(std::make_unique<Session>(*services.serial, *services.clock, *services.timers,
                                          services.system)),
      m_monitorTail(services.system.MonitorLines) {
    setObjectName(QStringLiteral("frmMain"));
    m_ui->setupUi(m_client);
    ApplyFormDefaults(*m_ui);
    AdaptBlueCaptions(*m_client);
    m_client->installEventFilter(this);
    FormStyle::Apply(*this);
    SetupWindow();

    m_session->SetNetworkPorts(services.networkPorts);
    m_stack = std::make_unique<WindowStack>(*m_ui, *m_session, Hooks());
    m_portLostId = m_session->Lost().Attach([this](std::int32_t port) { PortLost(port); });
    m_restoredId = m_session->AutoReconnect().Restored().Attach(
        [this](const LineChoice& line, int) { ShowReopened(line); });
    // Continuous reading reads the station from its box, with 读取所有's checks.
    m_session->Continuous().SetStationSource([this] { return m_stack->commands.ReadAllStation(); });
    m_refusedId = m_session->Continuous().Refused().Attach(
        [this](RequestCycle::SubmitResult result) { TellSubmitResult(result, Hooks()); });
    // A click that waited for an open which failed (a reconnect's attempt
    // above all, which says nothing of itself) is told as a click on a
    // closed port is.
    m_unopenedId = m_session->cycle().UnopenedDropped().Attach(
        [this](std::size_t) { TellSubmitResult(RequestCycle::SubmitResult::PortClosed, Hooks()); });
    m_statusFeed = std::make_unique<StatusFeed>(m_session->cycle(), *m_statusBar);
    // However the port opens (the button, a reconnect), the bar says so; a
    // scan's opens are its own.
    m_portStateId = m_session->comm().OnPortState().Attach([this](cComm::PortState state) {
        if (state == cComm::PortState::Opened && !m_session->Detecting())
            UpdatePortStatus();
    });
    ConnectButtons();
    Load();
    m_transfer = std::make_unique<ConfigTransfer>(*this, *m_ui);
    m_menu = std::make_unique<MainMenu>(*this, *m_menuBar);
    PlaceWindow();
}

frmMain::~frmMain() {
    Unload();
    // The menu and the status feed listen to the request cycle, so they go first.
    m_menu.reset();
    m_transfer.reset();
    m_statusFeed.reset();
    m_session->Lost().Detach(m_portLostId);
    m_session->AutoReconnect().Restored().Detach(m_restoredId);
    m_session->Continuous().Refused().Detach(m_refusedId);
    m_session->cycle().UnopenedDropped().Detach(m_unopenedId);
    m_session->Continuous().SetStationSource({});
    m_session->comm().OnPortState().Detach(m_portStateId);
    m_stack.reset();
    m_session.reset();
}

DetectionHandlers& frmMain::detection() {
    return m_stack->detection;
}

void frmMain::SetupWindow() {
    setWindowTitle(tr("VELQ 调试软件 %1").arg(m_services.system.MakerUrl));
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The form's font is the window's, so what the window itself shows
    // (its dialogs) matches the controls.
    setFont(m_client->font());
    // The monitor is a log; an undo history would only grow with it.
    m_ui->txtMonitor->setUndoRedoEnabled(false);
    // It is written by the program only; the operator selects, copies and scrolls.
    m_ui->txtMonitor->setReadOnly(true);
    m_ui->txtMonitor->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
}

void frmMain::PlaceWindow() {
    // A menu bar inside the window, never the desktop's global one: the
    // client area must sit right below it at a fixed place.
    m_menuBar->setNativeMenuBar(false);
    // The client area keeps its size; the scroll area only ever shows it.
    m_client->setFixedSize(kClientWidth, kClientHeight);
    m_scroll->setObjectName(QStringLiteral("ClientScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_client);
    UpdatePortStatus();
    FitToScreen();
}

void frmMain::FitToScreen() {
    const int menuHeight = m_menuBar->sizeHint().height();
    const int statusHeight = m_statusBar->height();
    const QSize whole(kClientWidth, menuHeight + kClientHeight + statusHeight);
    const QRect available = AvailableArea(*this);
    const QMargins frame = FrameMargins(*this);
    // A scroll bar takes room across the other direction, which may then
    // need one too.
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    QSize size = BoundedSize(whole, available, frame);
    for (int pass = 0; pass < 2; ++pass) {
        const bool vertical = size.height() < whole.height();
        const bool horizontal = size.width() - (vertical ? bar : 0) < whole.width();
        size =
            BoundedSize(whole + QSize(vertical ? bar : 0, horizontal ? bar : 0), available, frame);
    }
    setFixedSize(size);
    m_menuBar->setGeometry(0, 0, size.width(), menuHeight);
    m_scroll->setGeometry(0, menuHeight, size.width(), size.height() - menuHeight - statusHeight);
    m_statusBar->setGeometry(0, size.height() - statusHeight, size.width(), statusHeight);
    move(PlaceOnScreen(size.grownBy(frame), available));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // A light or dark desktop theme chosen while the window runs: the
    // captions follow once the client area they stand on has the new palette.
    if (watched == m_client && event->type() == QEvent::PaletteChange)
        AdaptBlueCaptions(*m_client);
    return QWidget::eventFilter(watched, event);
}

void frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once the window system has framed the window, its real frame counts.
    QTimer::singleShot(0, this, [this] { FitToScreen(); });
    if (m_screenWatched || !windowHandle())
        return;
    m_screenWatched = true;
    const auto watch = [this](QScreen* screen) {
        disconnect(m_screenArea);
        if (screen)
            m_screenArea = connect(screen, &QScreen::availableGeometryChanged, this,
                                   [this] { FitToScreen(); });
    };
    watch(windowHandle()->screen());
    connect(windowHandle(), &QWindow::screenChanged, this, [this, watch](QScreen* screen) {
        watch(screen);
        FitToScreen();
    });
}

void frmMain::UpdatePortStatus() {
    if (!m_session->comm().PortOpen()) {
        m_statusBar->SetPortText(tr("已关闭"));
        m_statusBar->SetDeviceText(QString());
        return;
    }
    if (NetworkPorts::IsNetworkPort(m_session->comm().PortNumber())) {
        // The line settings are the gateway's: the address is what there is to say.
        const auto a = m_services.networkPorts
                           ? m_services.networkPorts->At(m_session->comm().PortNumber())
                           : std::nullopt;
        m_statusBar->SetPortText(
            tr("%1 · 已打开").arg(PortEntryText(m_session->comm().PortNumber())));
        m_statusBar->SetDeviceText(a ? QString::fromStdString(a->Url()) : QString());
        return;
    }
    static const char* const kParity[] = {"N", "O", "E"};
    const int parity = m_ui->Parity->currentIndex();
    m_statusBar->SetPortText(
        tr("%1 · %2 8%3%4 · 已打开")
            .arg(m_ui->ComboPort->currentText(), m_ui->Combt->currentText(),
                 QLatin1String(parity >= 0 && parity < 3 ? kParity[parity] : "N"),
                 m_ui->StopBit->currentText()));
    // What the port list knows of the entry (its device and adapter), else the port map's device.
    const QString listed =
        m_ui->ComboPort->itemData(m_ui->ComboPort->currentIndex(), Qt::ToolTipRole).toString();
    if (!listed.isEmpty())
        return m_statusBar->SetDeviceText(listed);
    const PortMap map;
    const std::string device = map.TerminalDevice(m_session->comm().PortNumber());
    m_statusBar->SetDeviceText(QString::fromStdString(
        device.empty() ? map.DevicePath(m_session->comm().PortNumber()) : device));
}

void frmMain::ConnectButtons() {
    connect(m_ui->cmdOpenPort, &QPushButton::clicked, this, [this] { cmdOpenPort_Click(); });
    connect(m_ui->cmdClosePort, &QPushButton::clicked, this, [this] { cmdClosePort_Click(); });
    connect(m_ui->Command23, &QPushButton::clicked, this, [this] { Command23_Click(); });
}

WindowHooks frmMain::Hooks() {
    WindowHooks hooks;
    hooks.AddMonitorLine = [this](const QString& text) { AddMonitorLine(text); };
    hooks.MessageBox = [this](const QString& text, const QString& title, MsgIcon icon) {
        ShowMessage(text, title, icon);
    };
    return hooks;
}

bool frmMain::AllowMonitor() const {
    return m_stack->transactions.AllowMonitor();
}

void frmMain::SendHexCommand(std::string_view text) {
    TellSubmitResult(m_session->module().SendHexCommand(text).result, Hooks());
}

QString frmMain::StoredPortName() const {
    if (!m_services.store)
        return {};
    const QString name =
        m_services.store->value(QLatin1String(kConfigComPortNameKey)).toString().trimmed();
    // Only a port name counts (a network port's entry among them); anything
    // else is as good as none.
    static const QRegularExpression kPortName(QStringLiteral("^COM[1-9][0-9]{0,2}$"));
    return kPortName.match(name).hasMatch() || IsNetworkEntry(name) ? name : QString();
}

void frmMain::RestorePort(int count) {
    QComboBox& list = *m_ui->ComboPort;
    // The port opened last, by its name: the list is renumbered whenever a
    // port comes or goes, so an index alone may pick another module's port.
    const QString name = StoredPortName();
    if (!name.isEmpty()) {
        const int at = list.findText(name);
        list.setCurrentIndex(at);
        if (at < 0)
            AddMonitorLine(tr("上次使用的%1未找到").arg(name));
        return;
    }
    if (count <= 0)
        return;
    // A file written before the name was kept: the index of the port opened
    // last; one that is no longer listed selects nothing, a value that is no
    // number the first port.
    const int port = StoredIndex(kConfigComPortKey, 0);
    list.setCurrentIndex(port >= 0 && port < count ? port : -1);
}

int frmMain::StoredIndex(const char* key, int missing) const {
    if (!m_services.store)
        return missing;
    const QVariant value = m_services.store->value(QLatin1String(key));
    if (!value.isValid())
        return missing;
    // A value that is no number says nothing, as a missing one.
    bool ok = false;
    const qlonglong index = value.toString().trimmed().toLongLong(&ok, 10);
    if (!ok)
        return missing;
    return index >= 0 && index <= std::numeric_limits<int>::max() ? static_cast<int>(index) : -1;
}

void frmMain::Load() {
    m_stack->transactions.SetAllowMonitor(true);
    if (!m_services.settingsNotice.isEmpty())
        AddMonitorLine(m_services.settingsNotice);
    m_ui->StopBit->setCurrentIndex(0);
    m_ui->Parity->setCurrentIndex(0);
    m_session->Start();
    SetButtonState();

    std::vector<std::int32_t> ports;
    const int count = m_session->comm().GetComPortList(ports);
    if (count <= 0) {
        const QString text =
            m_session->comm().PermissionRefusals() > 0
                ? tr("未发现串口!\n有串口无权限打开: 请将用户加入 dialout 组后重新登录")
                : tr("未发现串口!");
        ShowMessage(text, tr("警告"), MsgIcon::Information);
    } else {
        ports.resize(static_cast<std::size_t>(count));
        FillPortList(*m_ui->ComboPort, ports, m_services);
    }
    if (m_services.networkPorts && m_services.store) {
        QStringList refused;
        m_services.networkPorts->SetEntries(LoadNetworkPorts(*m_services.store, refused));
        for (const QString& text : refused)
            AddMonitorLine(tr("网络端口设置无效, 已忽略: %1").arg(text));
        ListNetworkPorts();
    }
    RestorePort(count);

    const int baud = StoredIndex(kConfigBaudrateKey, 0);
    m_ui->Combt->setCurrentIndex(baud >= 0 && baud < m_ui->Combt->count() ? baud : 0);
}

void frmMain::Unload() {
    if (m_unloaded)
        return;
    m_unloaded = true;
    // The session's memory goes with the window, since the handlers hold on to it.
    m_session->Shutdown();
}

void frmMain::closeEvent(QCloseEvent* event) {
    Unload();
    event->accept();
}

void frmMain::SetButtonState() {
    const bool open = m_session->comm().PortOpen();
    // While the operator's connection is being made, 关闭 gives it up.
    m_ui->ComboPort->setEnabled(!open && !m_connecting && !m_listening);
    m_ui->cmdOpenPort->setEnabled(!open && !m_connecting && !m_listening);
    m_ui->cmdOpenPort->setToolTip(m_listening ? tr("监听中, 不发送") : QString());
    m_ui->cmdClosePort->setEnabled(open || m_connecting);
}

void frmMain::SetListening(bool on) {
    m_listening = on;
    // Every button that would send is held with it, saying why.
    if (on)
        m_sendHold.Hold(SendHold::FormSenders(*m_client), tr("监听中, 不发送"));
    else
        m_sendHold.Release();
    SetButtonState();
}

LineChoice frmMain::ChosenLine() const {
    const QString portText = m_ui->ComboPort->currentText();
    const int port = portText.isEmpty() ? 0 : PortOfEntry(portText);
    return {port > 0 ? port : 0, m_ui->Combt->currentText().toInt(), m_ui->StopBit->currentIndex(),
            m_ui->Parity->currentIndex()};
}

void frmMain::cmdOpenPort_Click() {
    const QString portText = m_ui->ComboPort->currentText();
    if (portText.isEmpty())
        return;
    const int port = PortOfEntry(portText);
    if (port <= 0)
        return;

    const QString baudText = m_ui->Combt->currentText();
    const int baud = baudText.toInt();
    const bool network = NetworkPorts::IsNetworkPort(port);
    // A gateway gets as long to take the connection as a module to answer.
    if (network)
        m_services.networkPorts->SetConnectTimeoutMs(m_services.system.ReplyTimeoutMs);
    const LineChoice line{port, baud, m_ui->StopBit->currentIndex(), m_ui->Parity->currentIndex()};
    if (!network)
        return OpenDone(line, portText, baudText, m_session->Open(line));
    // A connection takes its time, the name lookup with it: the window goes
    // on meanwhile, and a click that sends waits in the queue for it.
    m_connecting = true;
    SetButtonState();
    m_statusBar->SetPortText(tr("正在连接: %1").arg(portText));
    m_session->OpenQueued(line, [this, line, portText, baudText](int result) {
        m_connecting = false;
        OpenDone(line, portText, baudText, result);
    });
}

void frmMain::OpenDone(const LineChoice& line, const QString& portText, const QString& baudText,
                       int result) {
    const int port = line.port;
    const bool network = NetworkPorts::IsNetworkPort(port);
    if (result == 1 || result == 3) {
        const QString failed =
            network
                ? tr("连接失败: %1: %2")
                      .arg(QString::fromStdString(m_services.networkPorts->At(port)->HostPort()),
                           OpenFailureText(m_session->comm().OpenFailure(), baudText))
                : tr("打开COM%1失败: %2")
                      .arg(QString::number(port), TransactionMonitor::OpenFailureText(
                                                      m_session->comm().OpenFailure(), baudText));
        AddMonitorLine(failed);
        m_statusBar->SetLastOutcome(failed);
    }
    SetButtonState();
    UpdatePortStatus();

    if (m_services.store) {
        m_services.store->setValue(QLatin1String(kConfigComPortKey),
                                   QString::number(m_ui->ComboPort->currentIndex()));
        m_services.store->setValue(QLatin1String(kConfigComPortNameKey), portText);
        m_services.store->setValue(QLatin1String(kConfigBaudrateKey),
                                   QString::number(m_ui->Combt->currentIndex()));
        m_services.store->sync();
        // A folder in the file's place or a file without write permission:
        // the operator hears of it once, not at every open.
        if (m_services.store->status() != QSettings::NoError && !m_storeFailureShown) {
            m_storeFailureShown = true;
            AddMonitorLine(tr("设置无法保存: %1").arg(m_services.store->fileName()));
        }
    }

    // The line settings stay free after a failed open, so another rate can be tried.
    if (m_session->comm().PortOpen()) {
        ShowOpened();
    }
}

void frmMain::ShowOpened() {
    m_ui->Command1->setEnabled(false);
    m_ui->Combt->setEnabled(false);
    m_ui->StopBit->setEnabled(false);
    m_ui->Parity->setEnabled(false);
}

void frmMain::ShowReopened(const LineChoice& line) {
    // The controls show the line as it is open now.
    const QString name = PortEntryText(line.port);
    if (m_ui->ComboPort->findText(name) < 0)
        m_ui->ComboPort->addItem(name);
    m_ui->ComboPort->setCurrentIndex(m_ui->ComboPort->findText(name));
    // What the entry said was what the last probe found; an adapter that came
    // back may be another device now (another node, or this number newly
    // linked), and the status bar names the one opened.
    if (m_services.describePorts && !NetworkPorts::IsNetworkPort(line.port)) {
        const std::vector<PortFacts> facts = m_services.describePorts({line.port});
        m_ui->ComboPort->setItemData(m_ui->ComboPort->currentIndex(),
                                     facts.empty() ? QString() : PortTooltip(facts.front()),
                                     Qt::ToolTipRole);
    }
    const int baud = m_ui->Combt->findText(QString::number(line.baud));
    if (baud >= 0)
        m_ui->Combt->setCurrentIndex(baud);
    m_ui->StopBit->setCurrentIndex(line.stopIndex);
    m_ui->Parity->setCurrentIndex(line.parityIndex);
    SetButtonState();
    UpdatePortStatus();
    ShowOpened();
}

void frmMain::cmdClosePort_Click() {
    m_connecting = false;
    m_session->Close();
    SetButtonState();
    UpdatePortStatus();
    m_ui->Command1->setEnabled(true);
    m_ui->Combt->setEnabled(true);
    m_ui->StopBit->setEnabled(true);
    m_ui->Parity->setEnabled(true);
}

void frmMain::PortLost(std::int32_t port) {
    const QString name = PortEntryText(port);
    cmdClosePort_Click();
    if (NetworkPorts::IsNetworkPort(port)) {
        const QString lost = tr("连接已断开: %1").arg(name.mid(name.indexOf(QLatin1Char(' ')) + 1));
        AddMonitorLine(lost);
        m_statusBar->SetPortText(lost);
    } else {
        AddMonitorLine(tr("串口已断开: COM%1").arg(port));
        m_statusBar->SetPortText(tr("串口已断开"));
    }
}

QString frmMain::PortEntryText(int port) const {
    if (NetworkPorts::IsNetworkPort(port)) {
        const auto a = m_services.networkPorts ? m_services.networkPorts->At(port) : std::nullopt;
        return a ? QString::fromStdString(a->EntryText()) : QString();
    }
    return QStringLiteral("COM") + QString::number(port);
}

int frmMain::PortOfEntry(const QString& text) const {
    if (text.startsWith(QLatin1String("COM"))) {
        bool ok = false;
        const int port = text.mid(3).toInt(&ok, 10);
        return ok ? port : 0;
    }
    const auto parsed = ParseNetworkEntry(text.toStdString());
    const auto* a = std::get_if<NetworkAddress>(&parsed);
    return a && m_services.networkPorts ? m_services.networkPorts->NumberOf(*a) : 0;
}

void frmMain::ListNetworkPorts() {
    if (m_services.networkPorts)
        velq::ListNetworkPorts(*m_ui->ComboPort, *m_services.networkPorts);
}

void frmMain::EditNetworkPorts() {
    if (!m_services.networkPorts || m_session->comm().PortOpen())
        return;
    NetworkPortsDialog dialog(m_services.networkPorts->Entries(), this);
    if (ExecDialog(m_services, dialog) != QDialog::Accepted)
        return;
    m_services.networkPorts->SetEntries(dialog.Entries());
    if (m_services.store) {
        SaveNetworkPorts(*m_services.store, m_services.networkPorts->Entries());
        m_services.store->sync();
    }
    ListNetworkPorts();
}

void frmMain::RefreshPorts() {
    if (m_session->PortOpen() || m_session->Detecting())
        return;
    QComboBox& list = *m_ui->ComboPort;
    const QString selected = list.currentText();
    std::vector<std::int32_t> ports;
    const int count = m_session->comm().GetComPortList(ports);

    ports.resize(static_cast<std::size_t>(std::max(count, 0)));
    FillPortList(list, ports, m_services);
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.itemText(i);
    // The port chosen before stays chosen while it is there; otherwise the
    // first, as at a first start.
    ListNetworkPorts();
    const int again = list.findText(selected);
    list.setCurrentIndex(again >= 0 ? again : (list.count() > 0 ? 0 : -1));

    if (count > 0)
        AddMonitorLine(tr("刷新串口: 发现 %1 个串口: %2")
                           .arg(QString::number(count), names.join(QStringLiteral(", "))));
    else
        AddMonitorLine(tr("刷新串口: 未发现串口"));
}

void frmMain::StartDetection() {
    m_stack->detection.StartDetection();
}

QString frmMain::MonitorText() const {
    return m_ui->txtMonitor->toPlainText();
}

void frmMain::ChooseStation(const QString& text) {
    m_ui->Slaveaddr->setText(text);
}

void frmMain::Command23_Click() {
    m_ui->txtMonitor->setPlainText(QStringLiteral(" "));
}

QDateTime frmMain::Now() const {
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

void frmMain::AddMonitorLine(const QString& text) {
    QPlainTextEdit& box = *m_ui->txtMonitor;
    const QString stamp =
        m_showTime ? Now().time().toString(QStringLiteral("hh:mm:ss.zzz ")) : QString();
    // Insert at the end instead of rebuilding the text: the box may hold
    // hundreds of thousands of lines. CR LF becomes a line break.
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    end.insertText(stamp + text + QStringLiteral("\r\n"));
    m_monitorTail.Trim(*box.document());
    box.setTextCursor(end);
    box.ensureCursorVisible();
}

void frmMain::ShowMessage(const QString& text, const QString& title, MsgIcon icon) {
    const QString shownTitle = title.isEmpty() ? m_services.system.AppTitle : title;
    if (m_services.messageBox) {
        m_services.messageBox(text, shownTitle, icon);
        return;
    }
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
        case MsgIcon::None:
            break;
        case MsgIcon::Information:
            qtIcon = QMessageBox::Information;
            break;
        case MsgIcon::Warning:
            qtIcon = QMessageBox::Warning;
            break;
        case MsgIcon::Critical:
            qtIcon = QMessageBox::Critical;
            break;
    }
    QMessageBox box(qtIcon, shownTitle, text, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace velq
