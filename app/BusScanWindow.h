#pragma once

#include <QDialog>
#include <memory>

#include "session/BusScan.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace velq {

class WindowSide;

// 扫描总线: every station of a range read once on the open port, and a table
// of those that answered. A row's station goes into 站地址 on a double-click
// or Enter; the table can be saved as CSV.
class BusScanWindow : public QDialog {
    Q_OBJECT

  public:
    explicit BusScanWindow(WindowSide& window);
    ~BusScanWindow() override;

    QSpinBox& FirstStation() { return *m_first; }
    QSpinBox& LastStation() { return *m_last; }
    QPushButton& StartButton() { return *m_start; }
    QPushButton& CancelButton() { return *m_cancel; }
    QPushButton& ExportButton() { return *m_export; }
    QTableWidget& Table() { return *m_table; }
    QLabel& Status() { return *m_status; }
    QProgressBar& Progress() { return *m_progress; }
    BusScan& Scan() { return *m_scan; }

    // The table as CSV: a header line, then a line per row. Its header and
    // cells are the Chinese texts whatever language the window shows.
    QString Csv() const;
    // The scan's result in words: "扫描完成: 2 个站应答, 1 个数据冲突".
    static QString SummaryText(const ScanSummary& summary);

    // A clash's row: kClashText in the CSV, ClashText() in the table.
    static constexpr const char* kClash = QT_TR_NOOP("数据冲突 (可能有重复站号)");
    static inline const QString kClashText = QString::fromUtf8(kClash);
    static QString ClashText() { return tr(kClash); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void StartScan();
    // A station's row, in station order; a station listed again replaces its row.
    void ShowStation(const ScanStation& s);
    void Ended(const ScanSummary& summary);
    void UseRow(int row);
    void Export();
    void SetRunning(bool running);

    WindowSide& m_window;
    std::unique_ptr<BusScan> m_scan;
    QSpinBox* m_first = nullptr;
    QSpinBox* m_last = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_export = nullptr;
    QProgressBar* m_progress = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_status = nullptr;
    int m_firstStation = 0;
    int m_lastStation = 0;
};

}  // namespace velq
