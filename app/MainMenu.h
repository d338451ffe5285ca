#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace velq {

class WindowSide;
class TrendWindow;
class BusScanWindow;
class ListenWindow;
class TrendHistory;
class ConfigTransfer;
class RecordingControl;
class StatisticsWindow;
struct LineChoice;

// The per-user store: the state of the time stamps in the monitor.
inline constexpr const char* kConfigShowTimeKey = "Config/ShowTime";
// Whether a lost port is opened again by itself.
inline constexpr const char* kConfigAutoReconnectKey = "Config/AutoReconnect";

// The window's menu bar: 文件 (module configuration, the monitor's record,
// exit), 工具 (detection, port list, continuous reading, trend, time stamps)
// and 帮助. Each entry keeps the rules of the controls it stands beside: it is
// enabled only while what it does can be done, and checks again when chosen.
class MainMenu : public QObject {
    Q_OBJECT

  public:
    MainMenu(WindowSide& window, QMenuBar& bar);
    ~MainMenu() override;
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    QAction* SaveConfigAction() const { return m_saveConfig; }
    QAction* LoadConfigAction() const { return m_loadConfig; }
    QAction* SaveLogAction() const { return m_saveLog; }
    QAction* RecordAction() const { return m_record; }
    QAction* ExitAction() const { return m_exit; }
    QAction* AutoDetectAction() const { return m_autoDetect; }
    QAction* RefreshPortsAction() const { return m_refreshPorts; }
    QAction* NetworkPortsAction() const { return m_networkPorts; }
    QAction* ContinuousReadAction() const { return m_continuousRead; }
    QAction* TrendAction() const { return m_trend; }
    QAction* StatisticsAction() const { return m_statistics; }
    QAction* BusScanAction() const { return m_busScan; }
    QAction* ListenAction() const { return m_listen; }
    // The 监听总线 window while it is open.
    ListenWindow* Listener() const;
    // The bus scan window once it has been opened, else null.
    BusScanWindow* BusScanner() const;
    QAction* ShowTimeAction() const { return m_showTime; }
    QAction* AutoReconnectAction() const { return m_autoReconnect; }
    QAction* AboutAction() const { return m_about; }

    ConfigTransfer& Config();
    RecordingControl& Recording() { return *m_recording; }
    // The statistics window once it has been opened, else null.
    StatisticsWindow* StatisticsView() const;

    // Every channel reading the window takes, kept for the trend window.
    TrendHistory& History() { return *m_history; }
    // The trend window once it has been opened, else null.
    TrendWindow* Trend() const;

    // Whether a detection scan is running.
    bool Scanning() const;
    // Sets every entry's enabled state from the port and the scan.
    void UpdateActions();

  private:
    void Build(QMenuBar& bar);
    void AutoDetect();
    void SaveLog();
    void ToggleShowTime(bool on);
    void ToggleContinuous(bool on);
    void FeedTrend();
    void BuildReconnect();
    void ToggleAutoReconnect(bool on);
    void Restored(const LineChoice& line, int was);
    // Port n as the port list names it ("COM3", "MBAP host:port").
    QString PortName(int port) const;
    void ShareKeys(QWidget& view);
    void OpenTrend();
    void OpenStatistics();
    void OpenBusScan();
    void OpenListen();
    // 监听总线 holds the line (or lets it go): what would send is held.
    void SetListening(bool on);
    void About();

    WindowSide& m_window;
    std::unique_ptr<TrendHistory> m_history;
    std::unique_ptr<RecordingControl> m_recording;
    QPointer<StatisticsWindow> m_statsWindow;
    QPointer<TrendWindow> m_trendWindow;
    QPointer<BusScanWindow> m_busScanWindow;
    QPointer<ListenWindow> m_listenWindow;
    bool m_listening = false;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QAction* m_saveConfig = nullptr;
    QAction* m_loadConfig = nullptr;
    QAction* m_saveLog = nullptr;
    QAction* m_record = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_autoDetect = nullptr;
    QAction* m_refreshPorts = nullptr;
    QAction* m_networkPorts = nullptr;
    QAction* m_continuousRead = nullptr;
    QAction* m_trend = nullptr;
    QAction* m_statistics = nullptr;
    QAction* m_busScan = nullptr;
    QAction* m_listen = nullptr;
    QAction* m_showTime = nullptr;
    QAction* m_autoReconnect = nullptr;
    QAction* m_about = nullptr;
    std::size_t m_readingsId = 0;
    std::size_t m_portStateId = 0;
    std::size_t m_detectionId = 0;
    std::size_t m_statsFinishedId = 0;
    std::size_t m_statsStrayId = 0;
    std::size_t m_continuousStartedId = 0;
    std::size_t m_continuousStoppedId = 0;
    std::size_t m_lostId = 0;
    std::size_t m_retryId = 0;
    std::size_t m_restoredId = 0;
};

}  // namespace velq
