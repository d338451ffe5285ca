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
#include "app/StatusBar.h"
#include "app/WindowSide.h"
#include "device/ExceptionName.h"
#include "device/NumberText.h"
#include "serial/cComm.h"
#include "session/SafeFile.h"
#include "session/Session.h"

namespace velq {

namespace {

const QStringList kColumns = {QStringLiteral("站地址"),    QStringLiteral("随机ID"),
                              QStringLiteral("温度 (°C)"), QStringLiteral("波特率"),
                              QStringLiteral("停止位"),    QStringLiteral("校验")};

QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

}  // namespace

BusScanWindow::BusScanWindow(WindowSide& window)
    : QDialog(&window.Widget()),
      m_window(window),
      m_scan(std::make_unique<BusScan>(window.session().cycle(), window.session().comm(),
                                       window.session().Timers())) {
    setObjectName(QStringLiteral("BusScanWindow"));
    setWindowTitle(QCoreApplication::translate("BusScanWindow", "扫描总线"));
    setModal(false);

    m_first = new QSpinBox(this);
    m_last = new QSpinBox(this);
    for (QSpinBox* box : {m_first, m_last})
        box->setRange(1, 247);
    m_first->setValue(1);
    m_last->setValue(247);
    m_start = new QPushButton(QStringLiteral("开始(&S)"), this);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_export = new QPushButton(QStringLiteral("导出CSV(&E)…"), this);
    m_progress = new QProgressBar(this);
    m_status = new QLabel(this);
    m_table = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    m_table->setHorizontalHeaderLabels(kColumns);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    // The six columns share the table's width: none hides behind a scroll bar.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("站地址从"), this));
    range->addWidget(m_first);
    range->addWidget(new QLabel(QStringLiteral("到"), this));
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
    m_scan->Listed().Attach([this](const ScanStation& s) { ShowStation(s); });
    m_scan->Progress().Attach([this](int done, int total) {
        m_progress->setMaximum(total);
        m_progress->setValue(done);
    });
    m_scan->Finished().Attach([this](const ScanSummary& summary) { Ended(summary); });
    SetRunning(false);
}

BusScanWindow::~BusScanWindow() {
    m_scan->Cancel();
}

void BusScanWindow::SetRunning(bool running) {
    m_start->setEnabled(!running);
    m_cancel->setEnabled(running);
    m_first->setEnabled(!running);
    m_last->setEnabled(!running);
}

void BusScanWindow::StartScan() {
    if (m_scan->Running())
        return;
    if (!m_window.session().comm().PortOpen()) {
        m_status->setText(QStringLiteral("串口未打开!"));
        return;
    }
    const int first = m_first->value();
    const int last = m_last->value();
    if (first > last) {
        m_status->setText(QStringLiteral("站地址范围无效: %1 到 %2").arg(first).arg(last));
        return;
    }
    m_table->setRowCount(0);
    m_firstStation = first;
    m_lastStation = last;
    m_progress->setRange(0, last - first + 1);
    m_progress->setValue(0);
    SetRunning(true);
    if (!m_scan->Start(first, last, m_window.services().system.ScanWaitMs)) {
        SetRunning(false);
        m_status->setText(QStringLiteral("串口未打开!"));
        return;
    }
    m_status->setText(QStringLiteral("正在扫描: 站地址 %1 到 %2, 每站最多等待 %3 ms")
                          .arg(first)
                          .arg(last)
                          .arg(m_scan->WaitPerStationMs()));
}

void BusScanWindow::ShowStation(const ScanStation& s) {
    int row = 0;
    while (row < m_table->rowCount()) {
        const QTableWidgetItem* item = m_table->item(row, 0);
        const int shown = item ? item->text().toInt() : 0;
        if (shown >= s.station)
            break;
        ++row;
    }
    const QTableWidgetItem* at = m_table->item(row, 0);
    if (at && at->text().toInt() == s.station) {
        m_table->setSpan(row, 1, 1, 1);
        for (int column = 1; column < m_table->columnCount(); ++column)
            delete m_table->takeItem(row, column);
    } else {
        m_table->insertRow(row);
    }
    const auto set = [this, row](int column, const QString& text) {
        m_table->setItem(row, column, new QTableWidgetItem(text));
    };
    set(0, QString::number(s.station));
    switch (s.kind) {
        case StationKind::Clash:
            set(1, kClashText);
            m_table->setSpan(row, 1, 1, static_cast<int>(kColumns.size()) - 1);
            return;
        case StationKind::Exception:
            set(1, QStringLiteral("异常应答: ") +
                       QString::fromStdString(ExceptionName(s.exceptionCode)));
            m_table->setSpan(row, 1, 1, static_cast<int>(kColumns.size()) - 1);
            return;
        case StationKind::Silent:
        case StationKind::Answered:
            break;
    }
    if (!s.survey)
        return;
    const StationSurvey& v = *s.survey;
    set(1, QString::fromStdString(UnsignedText(v.randomId)));
    set(2, QString::fromStdString(ChannelValueText(v.temperatureTenths)));
    set(3, QString::fromStdString(SurveyBaudText(v.baudIndex)));
    set(4, QString::fromStdString(SurveyStopBitsText(v.stopIndex)));
    set(5, QString::fromStdString(SurveyParityText(v.parityIndex)));
}

QString BusScanWindow::SummaryText(const ScanSummary& summary) {
    QString counts = QStringLiteral("%1 个站应答").arg(summary.answered);
    if (summary.clashes > 0)
        counts += QStringLiteral(", %1 个数据冲突").arg(summary.clashes);
    switch (summary.end) {
        case ScanSummary::End::Done:
            if (summary.answered == 0 && summary.clashes == 0)
                return QStringLiteral("扫描完成: 没有站应答");
            return QStringLiteral("扫描完成: ") + counts;
        case ScanSummary::End::Cancelled:
            return QStringLiteral("已取消: ") + counts;
        case ScanSummary::End::PortClosed:
            return QStringLiteral("扫描中止: 串口已关闭");
        case ScanSummary::End::PortLost:
            return QStringLiteral("扫描中止: 串口已断开");
    }
    return {};
}

void BusScanWindow::Ended(const ScanSummary& summary) {
    SetRunning(false);
    const QString text = SummaryText(summary);
    m_status->setText(text);
    // The scan's requests left the status bar and the monitor alone; its
    // result goes there once, the list stays here.
    m_window.Status().SetLastOutcome(text);
    m_window.AddMonitorLine(
        QStringLiteral("扫描总线 (站地址 %1 到 %2): ").arg(m_firstStation).arg(m_lastStation) +
        text);
}

void BusScanWindow::UseRow(int row) {
    const QTableWidgetItem* item = m_table->item(row, 0);
    if (!item)
        return;
    m_window.ChooseStation(item->text());
}

void BusScanWindow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_table->currentRow() >= 0) {
        UseRow(m_table->currentRow());
        return;
    }
    QDialog::keyPressEvent(event);
}

void BusScanWindow::closeEvent(QCloseEvent* event) {
    m_scan->Cancel();
    QDialog::closeEvent(event);
}

QString BusScanWindow::Csv() const {
    QStringList lines;
    lines << kColumns.join(QLatin1Char(','));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < m_table->columnCount(); ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            fields << CsvField(item ? item->text() : QString());
        }
        lines << fields.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void BusScanWindow::Export() {
    const QString path = SaveFileName(
        m_window.services(), this, FileKind::Csv,
        QCoreApplication::translate("BusScanWindow", "导出CSV"), QStringLiteral("velq-bus.csv"),
        QCoreApplication::translate("BusScanWindow", "CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    const QByteArray bytes = Csv().toUtf8();
    if (const auto failure = SaveWhole(path, bytes)) {
        m_status->setText(QStringLiteral("保存失败: ") + path + QStringLiteral(" (") +
                          failure->Reason() + QLatin1Char(')'));
        return;
    }
    m_status->setText(QStringLiteral("已导出: ") + path);
}

}  // namespace velq
