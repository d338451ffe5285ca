#pragma once

#include <QString>
#include <QWidget>

#include "modbus/LineStatistics.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace velq {

// 通信统计: per station what its requests came to, the reply times, and a
// hint in words when the counts show a pattern. 清零 starts the counts anew.
class StatisticsWindow : public QWidget {
    Q_OBJECT

  public:
    StatisticsWindow(LineStatistics& stats, QWidget* parent = nullptr);

    // The text of a hint, as the window and velq-cli give it.
    static QString HintText(LineStatistics::Hint hint);
    // The table's columns.
    static QStringList Headers();

    // Fills the table and the hints from the counts now.
    void Refresh();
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
    QTimer* m_refresh = nullptr;
};

}  // namespace velq
