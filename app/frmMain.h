#pragma once

#include <string_view>

#include <QDateTime>
#include <QWidget>
#include <memory>

#include "app/AppServices.h"
#include "app/MonitorTail.h"
#include "app/SendHold.h"
#include "app/WindowHooks.h"
#include "app/WindowSide.h"
#include "session/LineChoice.h"

class QMenuBar;
class QScrollArea;

namespace Ui {
class frmMain;
}

namespace velq {

class ConfigTransfer;
class DetectionHandlers;
class Session;
class MainMenu;
class StatusBar;
class StatusFeed;
struct WindowStack;

// The working window. Constructing it is its load: it builds the session (the
// line and what runs on it) and the window stack (readings, commands,
// detection) on it, probes the ports and restores the remembered port and
// baud rate. Closing it is its unload: the session shuts down (the port
// closed, the detector released, no more polling); the objects themselves go
// with the window.
//
// The form's controls sit on a client area of the form's own size, below the
// menu bar and above the status bar; the window is that much taller. On a
// screen too small for it, the window takes the available area and the
// client area, still at its own size, scrolls.
class frmMain : public QWidget, public WindowSide {
    Q_OBJECT

  public:
    explicit frmMain(AppServices& services, QWidget* parent = nullptr);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // The line and the features on it: what the buttons and the menu call.
    Session& session() override { return *m_session; }
    DetectionHandlers& detection();
    ConfigTransfer& Transfer() override { return *m_transfer; }
    bool Unloaded() const { return m_unloaded; }
    AppServices& services() override { return m_services; }
    QWidget& Widget() override { return *this; }
    // The area the form's controls are placed in, and the menu bar above it.
    QWidget& ClientArea() { return *m_client; }
    QMenuBar& MenuBar() { return *m_menuBar; }
    MainMenu& Menu() { return *m_menu; }
    // What scrolls the client area when the screen is too small for it.
    QScrollArea& ClientScroll() { return *m_scroll; }
    StatusBar& Status() override { return *m_statusBar; }
    // Sizes the window for the available area of its screen and places it
    // there; done when it is built, shown, or moved to another screen.
    void FitToScreen();
    // The port's state into the status bar: "COM7 · 9600 8N1 · 已打开", "已关闭".
    void UpdatePortStatus();

    // The form's client area in pixels (10020 x 10290 twips).
    static constexpr int kClientWidth = 668;
    static constexpr int kClientHeight = 686;

    // What the subsystems may ask of the window.
    WindowHooks Hooks() override;

    // Appends text and CR LF to the monitor box and shows its end; the box
    // keeps the last MonitorLines lines.
    void AddMonitorLine(const QString& text) override;
    // Port list and open button enabled exactly while the port is closed,
    // close button exactly while it is open.
    void SetButtonState();
    // The port list's entry for port n: "COM7", or "TCP host:port" /
    // "MBAP host:port" for a network port; and back (0 for none).
    QString PortEntryText(int port) const override;
    LineChoice ChosenLine() const override;
    void SetListening(bool on) override;
    int PortOfEntry(const QString& text) const;
    // The network ports listed after the COM ports, as velq.conf keeps them.
    void ListNetworkPorts();
    // 网络端口: the dialog, then the list and velq.conf as it left them.
    void EditNetworkPorts() override;
    // 刷新串口: the list probed again, the chosen port kept while it is there.
    void RefreshPorts() override;
    void StartDetection() override;
    QString MonitorText() const override;
    void ChooseStation(const QString& text) override;
    bool AllowMonitor() const;
    // A request as hex text without its CRC, under the current RequestCode;
    // a refusal is said the way the buttons say it.
    void SendHexCommand(std::string_view text);
    // Every monitor line from now on starts with the time of day.
    void SetShowTime(bool on) override { m_showTime = on; }
    bool ShowTime() const { return m_showTime; }
    QDateTime Now() const override;
    // The operator's open of a network port is under way.
    bool Connecting() const { return m_connecting; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Load();
    void Unload();
    void SetupWindow();
    void PlaceWindow();
    void ConnectButtons();
    void cmdOpenPort_Click();
    // The rest of an open once the port has opened or not (result as OpenComm's).
    void OpenDone(const LineChoice& line, const QString& portText, const QString& baudText,
                  int result);
    void cmdClosePort_Click();
    void Command23_Click();
    // The port's device went away: closed as the close button would.
    void PortLost(std::int32_t port);
    // The session opened the line again: the controls stand as after the
    // open button.
    void ShowReopened(const LineChoice& line);
    // The controls of an open port: the line settings fixed, detection off.
    void ShowOpened();
    void ShowMessage(const QString& text, const QString& title, MsgIcon icon);
    int StoredIndex(const char* key, int missing) const;
    // "ComPortName" when it names a port, else empty.
    QString StoredPortName() const;
    // Selects the port opened last in a list of `count` entries.
    void RestorePort(int count);

    AppServices& m_services;
    std::unique_ptr<Ui::frmMain> m_ui;
    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    StatusBar* m_statusBar = nullptr;
    std::unique_ptr<StatusFeed> m_statusFeed;
    std::size_t m_portStateId = 0;
    bool m_screenWatched = false;
    QMetaObject::Connection m_screenArea;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<WindowStack> m_stack;
    std::unique_ptr<ConfigTransfer> m_transfer;
    std::unique_ptr<MainMenu> m_menu;
    MonitorTail m_monitorTail;
    bool m_unloaded = false;
    bool m_showTime = false;
    bool m_storeFailureShown = false;
    std::size_t m_portLostId = 0;
    std::size_t m_restoredId = 0;
    std::size_t m_refusedId = 0;
    std::size_t m_unopenedId = 0;
    bool m_connecting = false;
    bool m_listening = false;  // 监听总线 holds the line
    SendHold m_sendHold;       // the buttons that would send, while listening
};

}  // namespace velq
