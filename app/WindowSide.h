#pragma once

#include <QDateTime>
#include <QString>

#include "app/WindowHooks.h"
#include "session/LineChoice.h"

class QWidget;

namespace velq {

struct AppServices;
class ConfigTransfer;
class Session;
class StatusBar;

// What the menu, and the windows and features it opens, may ask of the main
// window, which implements it: they reach the line through the session and
// the window's controls only through these calls.
class WindowSide {
  public:
    virtual ~WindowSide() = default;

    // The parent of their dialogs and windows.
    virtual QWidget& Widget() = 0;
    virtual Session& session() = 0;
    virtual AppServices& services() = 0;
    virtual WindowHooks Hooks() = 0;
    virtual void AddMonitorLine(const QString& text) = 0;
    virtual QDateTime Now() const = 0;
    virtual StatusBar& Status() = 0;
    // The port list's entry for port n ("COM7", "MBAP host:port").
    virtual QString PortEntryText(int port) const = 0;
    // 保存/载入模块配置, which reads and fills the window's fields.
    virtual ConfigTransfer& Transfer() = 0;

    // 自动查找: what the hidden Command1 does, with its rules.
    virtual void StartDetection() = 0;
    // 刷新串口: the port list probed again.
    virtual void RefreshPorts() = 0;
    virtual void EditNetworkPorts() = 0;
    // The monitor box's text, for 保存记录.
    virtual QString MonitorText() const = 0;
    virtual void SetShowTime(bool on) = 0;
    // A station chosen elsewhere (the bus scan) into the station box.
    virtual void ChooseStation(const QString& text) = 0;
    // The port and line settings the window's lists show now; port 0 when
    // no port is chosen.
    virtual LineChoice ChosenLine() const = 0;
    // 监听总线 holds the line: the window's port stays closed, so nothing
    // it has can send, and 打开串口 says why.
    virtual void SetListening(bool on) = 0;
};

}  // namespace velq
