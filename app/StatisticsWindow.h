#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "modbus/LineStatistics.h"
#include "serial/Timer.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace velq {

// 通信统计: per station what its requests came to, the reply times, and a
// hint in words when the counts show a pattern. 清零 starts the counts anew.
// The table follows the counts at most twice a second, and only when they
// changed: with nothing on the line the window costs no wake-up.
class StatisticsWindow : public QWidget {
    Q_OBJECT

  public:
    StatisticsWindow(LineStatistics& stats, TimerScheduler& timers, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    static constexpr int kRefreshMs = 500;

    // The text of a hint, as the window and velq-cli give it.
    static QString HintText(LineStatistics::Hint hint);
    // The table's columns.
    static QStringList Headers();

    // Fills the table and the hints from the counts now.
    void Refresh();
    // The hints of one station's counts from now on; nothing for the whole line's.
    void ChooseStation(std::optional<int> station);
    // The counts moved: the table follows within kRefreshMs while shown.
    void CountsChanged();
    QTableWidget* Table() const { return m_table; }
    QLabel* HintsLabel() const { return m_hints; }
    QPushButton* ClearButton() const { return m_clear; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    LineStatistics& m_stats;
    QTableWidget* m_table = nullptr;
    QLabel* m_hints = nullptr;
    QPushButton* m_clear = nullptr;
    Timer m_refresh;
    Event<>::Id m_refreshId = 0;
    std::optional<int> m_chosen;
};

}  // namespace velq
