/*
 * Shows a table of per-station counts and a line of hints, both read from a LineStatistics object
 * that the window refers to but does not own. CountsChanged arms a timer, its tick disarms it and
 * calls Refresh, and Refresh rebuilds the row texts and writes them into the existing cells.
 * Showing the window, clearing the counts and choosing a station call Refresh directly. The
 * statistics and the timer scheduler are held or used by reference, so the statistics must outlive
 * the window.
 */
#include "app/StatisticsWindow.h"
#include "serial/HexText.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velq {

namespace {

QString Count(std::uint64_t n) {
    return QString::number(n);
}

QString Millis(const std::optional<std::int32_t>& ms) {
    return ms ? QString::number(*ms) : QStringLiteral("-");
}

// Joins one "code: count" part per exception code with ", ", so two codes give two parts in one
// cell. Without exceptions the cell reads "0", like the other counts.
QString Exceptions(const LineStatistics::Station& s) {
    QStringList parts;
    for (const auto& [code, count] : s.exceptions)
        parts << QStringLiteral("%1: %2").arg(Hex(code, 2)).arg(count);
    return parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral(", "));
}

// The cells of one table row, matched to Headers() by position alone: both lists hold 13 entries,
// and a column added, removed or moved in one must change in the other too. The percentiles are
// optional and show "-" when there is none.
QStringList RowOf(const QString& name, const LineStatistics::Station& s) {
    return {name,
            Count(s.requests),
            Count(s.answered),
            Count(s.noAnswer),
            Count(s.crc),
            Count(s.mismatch[0]),
            Count(s.mismatch[1]),
            Count(s.mismatch[2]),
            Count(s.mismatch[3]),
            Exceptions(s),
            Count(s.late),
            Millis(s.ReplyPercentile(50)),
            Millis(s.ReplyPercentile(99))};
}

}  // namespace

QString StatisticsWindow::HintText(LineStatistics::Hint hint) {
    switch (hint) {
        case LineStatistics::Hint::AllSilent:
            return tr("无任何应答: 检查波特率、校验位、站地址和 A/B 接线");
        case LineStatistics::Hint::MostlyCrc:
            return tr("校验错误多: 线路干扰、缺少终端电阻或波特率不符");
        case LineStatistics::Hint::OtherStation:
            return tr("有其他站号应答: 总线上可能有重复站号");
        case LineStatistics::Hint::Late:
            return tr("应答常超时: 加大 ReplyTimeoutMs");
    }
    // Reached only by a value that none of the cases names.
    return QString();
}

QStringList StatisticsWindow::Headers() {
    return {tr("站号"),
            tr("请求"),
            tr("应答"),
            tr("无应答"),
            tr("校验错误"),
            tr("应答不符 (站号)"),
            tr("应答不符 (功能码)"),
            tr("应答不符 (长度)"),
            tr("应答不符 (寄存器)"),
            tr("异常 (代码: 次数)"),
            tr("迟到应答"),
            tr("应答时间 p50 (ms)"),
            tr("应答时间 p99 (ms)")};
}

StatisticsWindow::StatisticsWindow(LineStatistics& stats, TimerScheduler& timers, QWidget* parent)
    : QWidget(parent, Qt::Window), m_stats(stats), m_refresh(timers) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(tr("通信统计"));
    // Closing deletes the window, so a plain pointer kept to it dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 320);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("StatsTable"));
    m_table->setColumnCount(static_cast<int>(Headers().size()));
    m_table->setHorizontalHeaderLabels(Headers());
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_hints = new QLabel(this);
    m_hints->setObjectName(QStringLiteral("StatsHints"));
    m_hints->setWordWrap(true);
    m_clear = new QPushButton(tr("清零"), this);
    m_clear->setObjectName(QStringLiteral("StatsClear"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_hints, 1);
    bar->addWidget(m_clear);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(bar);

    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_stats.Clear();
        Refresh();
    });
    // The counts move with every request; twice a second is enough to read
    // them, and a line with nothing on it needs no reading at all.
    m_refreshId = m_refresh.Ticked().Attach([this] {
        // Disarming makes each tick a single shot and lets the next CountsChanged arm the timer
        // again, since that tests Enabled().
        m_refresh.SetEnabled(false);
        Refresh();
    });
    Refresh();
}

StatisticsWindow::~StatisticsWindow() {
    m_refresh.SetEnabled(false);
    m_refresh.Ticked().Detach(m_refreshId);
}

// A timer already running is left alone. Were it restarted on each call, requests less than
// kRefreshMs apart would put the tick off for as long as they kept coming. Changes at 0, 200 and
// 400 ms thus share one refresh at about 500 ms.
void StatisticsWindow::CountsChanged() {
    if (isVisible() && !m_refresh.Enabled())
        m_refresh.Restart(kRefreshMs);
}

// CountsChanged does nothing while the window is hidden, so the counts are read afresh here.
void StatisticsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

void StatisticsWindow::hideEvent(QHideEvent* event) {
    m_refresh.SetEnabled(false);
    QWidget::hideEvent(event);
}

void StatisticsWindow::ChooseStation(std::optional<int> station) {
    m_chosen = station;
    Refresh();
}

void StatisticsWindow::Refresh() {
    std::vector<QStringList> rows;
    for (const auto& [station, s] : m_stats.Stations())
        rows.push_back(RowOf(QString::number(station), s));
    // With a single station the total would only repeat its row. Stations 1 and 2 give three rows,
    // the total last.
    if (m_stats.Stations().size() > 1)
        rows.push_back(RowOf(tr("合计"), m_stats.Total()));
    // Shrinking deletes the items of the surplus rows and growing adds rows without items, which
    // is why a cell below may still be null.
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const QStringList& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < row.size(); ++c) {
            QTableWidgetItem* item = m_table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(c == 0 ? Qt::AlignCenter
                                              : Qt::AlignRight | Qt::AlignVCenter);
                // The table takes ownership of the item; later refreshes find it again through
                // item().
                m_table->setItem(r, c, item);
            }
            if (item->text() != row[c])
                item->setText(row[c]);
        }
    }
    std::vector<LineStatistics::Hint> shown;
    // A chosen station that has no counts leaves the list empty, so the label is cleared rather
    // than showing the whole line's hints.
    if (!m_chosen) {
        shown = m_stats.Hints();
    } else if (const auto it = m_stats.Stations().find(*m_chosen); it != m_stats.Stations().end()) {
        shown = LineStatistics::HintsOf(it->second);
    }
    QStringList hints;
    for (const LineStatistics::Hint hint : shown)
        hints << HintText(hint);
    m_hints->setText(hints.join(QLatin1Char('\n')));
}

}  // namespace velq
