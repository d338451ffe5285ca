#pragma once

#include <QStatusBar>
#include <QString>
#include <map>

class QLabel;

namespace velq {

// The line below the client area: the port in words, the device behind it,
// how the last request ended, and what runs on its own (continuous reading,
// recording ...). Whoever knows a fact sets its text; the bar only shows it.
class StatusBar : public QStatusBar {
    Q_OBJECT

  public:
    explicit StatusBar(QWidget* parent = nullptr);

    // "COM7 · 9600 8N1 · 已打开", "已关闭", "串口已断开", a network address ...
    void SetPortText(const QString& text);
    // The device node or address behind the port; empty hides it.
    void SetDeviceText(const QString& text);
    // "CH1 已读取", "无应答", "应答不符 (站号)" ...; one longer than its room
    // shows shortened with "…", the whole of it in the tooltip.
    void SetLastOutcome(const QString& text);
    // A running activity under its own key ("continuous", "recording" ...);
    // empty text removes it. Activities show in the order they were first set.
    void SetActivity(const QString& key, const QString& text);

    QString PortText() const;
    QString DeviceText() const;
    QString LastOutcome() const;
    QString Activity(const QString& key) const;
    // Every text the bar shows, left to right, joined by "  |  " (the last
    // outcome whole, however it is shortened on screen).
    QString Shown() const;

  private:
    QLabel* AddLabel(const char* name, int stretch);

    QLabel* m_port = nullptr;
    QLabel* m_device = nullptr;
    QLabel* m_outcome = nullptr;
    std::map<QString, QLabel*> m_activities;
};

}  // namespace velq
