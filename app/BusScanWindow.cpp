/*
 * Lets the operator scan a range of stations and lists the results in a table that can be exported
 * or used to pick a station. StartScan checks the port and the range, then hands over to the
 * BusScan the window owns; its events come back through ShowStation for a row, the progress bar,
 * and Ended for the result. The table is the only store of the results: UseRow and Csv read them
 * back from its cells. A cell may carry a second text for the CSV, so that the file does not
 * depend on the window's language.
 */
#include "app/BusScanWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/AppDialogs.h"
#include "app/AppServices.h"
#include "app/CsvField.h"
#include "app/StatusBar.h"
#include "app/WindowSide.h"
#include "device/ExceptionName.h"
#include "device/NumberText.h"
#include "serial/cComm.h"
#include "session/SafeFile.h"
#include "session/Session.h"

namespace velq {

namespace {

// The columns, as the CSV's header keeps them; the table shows their translation.
const char* const kColumns[] = {QT_TRANSLATE_NOOP("velq::BusScanWindow", "站地址"),
                                QT_TRANSLATE_NOOP("velq::BusScanWindow", "随机ID"),
                                QT_TRANSLATE_NOOP("velq::BusScanWindow", "温度 (°C)"),
                                QT_TRANSLATE_NOOP("velq::BusScanWindow", "波特率"),
                                QT_TRANSLATE_NOOP("velq::BusScanWindow", "停止位"),
                                QT_TRANSLATE_NOOP("velq::BusScanWindow", "校验")};
// Follows the array. The order of the names must match the column numbers used in ShowStation, and
// a message spans kColumnCount - 1 = 5 columns, those after the station.
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));
// A cell's text in the CSV where it differs from the one shown.
constexpr int kCsvRole = Qt::UserRole;

}  // namespace

// The window is a child of the main window's widget and keeps a reference to its WindowSide, which
// must outlive it.
BusScanWindow::BusScanWindow(WindowSide& window)
    : QDialog(&window.Widget()),
      m_window(window),
      m_scan(std::make_unique<BusScan>(window.session().cycle(), window.session().comm(),
                                       window.session().Timers())) {
    setObjectName(QStringLiteral("BusScanWindow"));
    setWindowTitle(tr("扫描总线"));
    // The main window stays usable during a scan, which choosing a station from the table relies
    // on.
    setModal(false);

    m_first = new QSpinBox(this);
    m_last = new QSpinBox(this);
    for (QSpinBox* box : {m_first, m_last})
        box->setRange(1, 247);
    m_first->setValue(1);
    m_last->setValue(247);
    m_start = new QPushButton(tr("开始(&S)"), this);
    m_cancel = new QPushButton(tr("取消(&C)"), this);
    m_export = new QPushButton(tr("导出CSV(&E)…"), this);
    m_progress = new QProgressBar(this);
    m_status = new QLabel(this);
    m_first->setObjectName(QStringLiteral("ScanFirst"));
    m_last->setObjectName(QStringLiteral("ScanLast"));
    m_start->setObjectName(QStringLiteral("ScanStart"));
    m_cancel->setObjectName(QStringLiteral("ScanCancel"));
    m_export->setObjectName(QStringLiteral("ScanExport"));
    m_progress->setObjectName(QStringLiteral("ScanProgress"));
    m_status->setObjectName(QStringLiteral("ScanStatus"));
    m_table = new QTableWidget(0, kColumnCount, this);
    QStringList headers;
    // The names are translated here for display only; Csv writes the originals.
    for (const char* column : kColumns)
        headers << tr(column);
    m_table->setObjectName(QStringLiteral("ScanTable"));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    // The six columns share the table's width: none hides behind a scroll bar.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* range = new QHBoxLayout;
    auto* from = new QLabel(tr("站地址从"), this);
    from->setObjectName(QStringLiteral("ScanFromLabel"));
    auto* to = new QLabel(tr("到"), this);
    to->setObjectName(QStringLiteral("ScanToLabel"));
    range->addWidget(from);
    range->addWidget(m_first);
    range->addWidget(to);
    range->addWidget(m_last);
    range->addStretch();
    range->addWidget(m_start);
    range->addWidget(m_cancel);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(m_progress);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
    resize(520, 420);

    connect(m_start, &QPushButton::clicked, this, [this] { StartScan(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_scan->Cancel(); });
    connect(m_export, &QPushButton::clicked, this, [this] { Export(); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { UseRow(row); });
    // The handlers capture this and their ids are not kept: the scan is a member and goes when the
    // window does.
    m_scan->Listed().Attach([this](const ScanStation& s) { ShowStation(s); });
    m_scan->Progress().Attach([this](int done, int total) {
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    });
    m_scan->Finished().Attach([this](const ScanSummary& summary) { Ended(summary); });
    // Puts the buttons in their idle state, with Cancel disabled until a scan starts.
    SetRunning(false);
}

BusScanWindow::~BusScanWindow() {
    // Cancelled here because the members and child widgets still exist in this body; a handler
    // called by the cancel can use them. Later in the destruction they are gone.
    m_scan->Cancel();
}

// Locks the range and Start while a scan runs and frees Cancel, or the reverse.
void BusScanWindow::SetRunning(bool running) {
    m_start->setEnabled(!running);
    m_cancel->setEnabled(running);
    m_first->setEnabled(!running);
    m_last->setEnabled(!running);
}

void BusScanWindow::StartScan() {
    if (m_scan->Running())
        return;
    // This check and the one for the range come before the table is cleared, so a start refused by
    // them keeps the previous list.
    if (!m_window.session().comm().PortOpen()) {
        m_status->setText(tr("串口未打开!"));
        return;
    }
    const int first = m_first->value();
    const int last = m_last->value();
    if (first > last) {
        m_status->setText(tr("站地址范围无效: %1 到 %2").arg(first).arg(last));
        return;
    }
    m_table->setRowCount(0);
    // Kept for the monitor line in Ended, which names the range that was scanned.
    m_firstStation = first;
    m_lastStation = last;
    // Both ends count: 1 to 247 makes 247 steps, and 5 to 5 makes one.
    m_progress->setRange(0, last - first + 1);
    m_progress->setValue(0);
    // Set before Start, so that if the scan ended within that call, Ended would have the last word
    // on the buttons.
    SetRunning(true);
    // Start can still refuse after the checks above; the buttons then have to be released here, as
    // no scan is under way.
    if (!m_scan->Start(first, last, m_window.services().system.ScanWaitMs)) {
        SetRunning(false);
        m_status->setText(tr("串口未打开!"));
        return;
    }
    m_status->setText(tr("正在扫描: 站地址 %1 到 %2, 每站最多等待 %3 ms")
                          .arg(first)
                          .arg(last)
                          .arg(m_scan->WaitPerStationMs()));
}

void BusScanWindow::ShowStation(const ScanStation& s) {
    // Finds the first row whose station is not below the new one. With rows 3, 7, 12, station 7
    // stops at row 1 and replaces it, 9 stops at row 2 and goes in before 12, and 20 runs to row
    // 3, the end. The rows have to stay sorted for this to work.
    int row = 0;
    while (row < m_table->rowCount()) {
        const QTableWidgetItem* item = m_table->item(row, 0);
        const int shown = item ? item->text().toInt() : 0;
        if (shown >= s.station)
            break;
        ++row;
    }
    // Past the last row item() returns null, which leads to the insertion.
    const QTableWidgetItem* at = m_table->item(row, 0);
    if (at && at->text().toInt() == s.station) {
        // An earlier clash or exception may have merged the columns; they are split again before
        // new values go in.
        m_table->setSpan(row, 1, 1, 1);
        // takeItem hands the item over, so it has to be deleted here. Clearing these cells keeps
        // old values from showing beside a result that fills fewer columns.
        for (int column = 1; column < m_table->columnCount(); ++column)
            delete m_table->takeItem(row, column);
    } else {
        m_table->insertRow(row);
    }
    // Without a csv argument the string is null and no second text is stored, so the CSV takes the
    // shown one. setItem deletes the item it replaces.
    const auto set = [this, row](int column, const QString& text, const QString& csv = {}) {
        auto* item = new QTableWidgetItem(text);
        if (!csv.isNull())
            item->setData(kCsvRole, csv);
        m_table->setItem(row, column, item);
    };
    set(0, QString::number(s.station));
    switch (s.kind) {
        case StationKind::Clash:
            set(1, ClashText(), kClashText);
            // The message sits in column 1 and is shown across columns 1 to 5, whose other cells
            // stay empty.
            m_table->setSpan(row, 1, 1, kColumnCount - 1);
            return;
        case StationKind::Exception: {
            // The same name goes into both texts; only the wording around it is translated in the
            // table and left in Chinese for the CSV.
            const QString name = QString::fromStdString(ExceptionName(s.exceptionCode));
            set(1, tr("异常应答: %1").arg(name), QStringLiteral("异常应答: %1").arg(name));
            m_table->setSpan(row, 1, 1, kColumnCount - 1);
            return;
        }
        case StationKind::Silent:
        case StationKind::Answered:
            break;
    }
    // With no survey the row keeps just its station number.
    if (!s.survey)
        return;
    const StationSurvey& v = *s.survey;
    set(1, QString::fromStdString(UnsignedText(v.randomId)));
    set(2, QString::fromStdString(ChannelValueText(v.temperatureTenths)));
    set(3, QString::fromStdString(SurveyBaudText(v.baudIndex)));
    set(4, QString::fromStdString(SurveyStopBitsText(v.stopIndex)));
    set(5, QString::fromStdString(SurveyParityText(v.parityIndex)));
}

// tr() itself fills %n with the answered count and picks the plural form; the clash count is left
// as %1 for arg(). Ends caused by the port give no counts.
QString BusScanWindow::SummaryText(const ScanSummary& summary) {
    const int answered = summary.answered;
    const bool clashes = summary.clashes > 0;
    switch (summary.end) {
        case ScanSummary::End::Done:
            // Clashes alone do not count as silence: 0 answered and 1 clash gives "扫描完成: 0 个站应答, 1
            // 个数据冲突".
            if (answered == 0 && !clashes)
                return tr("扫描完成: 没有站应答");
            if (clashes)
                return tr("扫描完成: %n 个站应答, %1 个数据冲突", nullptr, answered)
                    .arg(summary.clashes);
            return tr("扫描完成: %n 个站应答", nullptr, answered);
        case ScanSummary::End::Cancelled:
            if (clashes)
                return tr("已取消: %n 个站应答, %1 个数据冲突", nullptr, answered)
                    .arg(summary.clashes);
            return tr("已取消: %n 个站应答", nullptr, answered);
        case ScanSummary::End::PortClosed:
            return tr("扫描中止: 串口已关闭");
        case ScanSummary::End::PortLost:
            return tr("扫描中止: 串口已断开");
    }
    return {};
}

// Frees the controls for the next scan, then gives the same text to the window's label, the status
// bar and the monitor.
void BusScanWindow::Ended(const ScanSummary& summary) {
    SetRunning(false);
    const QString text = SummaryText(summary);
    m_status->setText(text);
    // The scan's requests left the status bar and the monitor alone; its
    // result goes there once, the list stays here.
    m_window.Status().SetLastOutcome(text);
    m_window.AddMonitorLine(
        tr("扫描总线 (站地址 %1 到 %2): %3")
            .arg(QString::number(m_firstStation), QString::number(m_lastStation), text));
}

// The station number is read back from the text of column 0, so that column must hold nothing but
// the number.
void BusScanWindow::UseRow(int row) {
    const QTableWidgetItem* item = m_table->item(row, 0);
    if (!item)
        return;
    m_window.ChooseStation(item->text());
}

void BusScanWindow::keyPressEvent(QKeyEvent* event) {
    // QDialog answers Enter by clicking its default button. With a current row the key picks that
    // station instead; with none, currentRow() is -1 and the dialog handles it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_table->currentRow() >= 0) {
        UseRow(m_table->currentRow());
        return;
    }
    QDialog::keyPressEvent(event);
}

void BusScanWindow::closeEvent(QCloseEvent* event) {
    // Closing a dialog normally hides it without destroying it, so the scan would otherwise go on
    // unseen. The rows already listed stay.
    m_scan->Cancel();
    QDialog::closeEvent(event);
}

// Builds the lines from the table's cells in the order shown. An empty table gives the header line
// alone.
QString BusScanWindow::Csv() const {
    QStringList lines;
    QStringList header;
    for (const char* column : kColumns)
        header << QString::fromUtf8(column);
    lines << header.join(QLatin1Char(','));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < m_table->columnCount(); ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            // The second text wins where there is one, then the shown text; a cell without an item
            // gives an empty string. A clash row therefore has its station, the message and four
            // empty fields.
            const QVariant csv = item ? item->data(kCsvRole) : QVariant();
            fields << CsvField(csv.isValid() ? csv.toString() : item ? item->text() : QString());
        }
        lines << fields.join(QLatin1Char(','));
    }
    // join() puts breaks between lines only, so the last line gets its own here.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void BusScanWindow::Export() {
    const QString path =
        SaveFileName(m_window.services(), this, FileKind::Csv, tr("导出CSV"),
                     QStringLiteral("velq-bus.csv"), tr("CSV 文件 (*.csv);;所有文件 (*)"));
    // The operator cancelled; the status text stays as it was.
    if (path.isEmpty())
        return;
    const QByteArray bytes = Csv().toUtf8();
    // A returned value means the save failed, and its reason is shown with the path.
    if (const auto failure = SaveWhole(path, bytes)) {
        m_status->setText(tr("保存失败: %1 (%2)").arg(path, failure->Reason()));
        return;
    }
    m_status->setText(tr("已导出: %1").arg(path));
}

}  // namespace velq
