/*
 * Records what is heard on one serial line and shows it as a table, a line of counts and
 * per-station statistics. The constructor builds the widgets, opens the port through a
 * receive-only wrapper and then creates the listener. From there events arrive in Add, which
 * stores them, shows them if pause and filter allow, and refreshes counts and statistics. The
 * stored list is the source for table refills and for both exports, so pausing or filtering loses
 * nothing.
 */
#include "app/ListenWindow.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/AppDialogs.h"
#include "app/AppServices.h"
#include "app/CsvField.h"
#include "app/StatisticsWindow.h"
#include "serial/Global.h"
#include "session/PcapFile.h"
#include "session/SafeFile.h"

namespace velq {

namespace {

// The adapters may bunch bytes this long; a longer gap marks a frame split.
constexpr std::int64_t kBunchUs = 20'000;

}  // namespace

// Widgets and connections come first, so that a port that does not open still leaves a window able
// to say so. The early return below then leaves m_listener null and the counts label empty.
ListenWindow::ListenWindow(AppServices& services, const LineChoice& line, const QString& portText,
                           int replyTimeoutMs, QWidget* parent)
    : QWidget(parent, Qt::Window), m_services(services) {
    setObjectName(QStringLiteral("ListenWindow"));
    setWindowTitle(tr("监听总线 - %1").arg(portText));
    auto* layout = new QVBoxLayout(this);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("ListenState"));
    layout->addWidget(m_state);
    auto* bar = new QHBoxLayout;
    m_pause = new QCheckBox(tr("暂停"), this);
    m_pause->setObjectName(QStringLiteral("ListenPause"));
    bar->addWidget(m_pause);
    bar->addWidget(new QLabel(tr("站号筛选"), this));
    m_station = new QSpinBox(this);
    m_station->setObjectName(QStringLiteral("ListenStation"));
    m_station->setRange(0, 255);
    m_station->setSpecialValueText(tr("全部"));
    bar->addWidget(m_station);
    bar->addStretch();
    auto* csv = new QPushButton(tr("导出CSV…"), this);
    csv->setObjectName(QStringLiteral("ListenCsv"));
    auto* pcap = new QPushButton(tr("保存为 pcap…"), this);
    pcap->setObjectName(QStringLiteral("ListenPcap"));
    bar->addWidget(csv);
    bar->addWidget(pcap);
    layout->addLayout(bar);
    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(QStringLiteral("ListenTable"));
    m_table->setHorizontalHeaderLabels(
        {tr("时间"), tr("站"), tr("类型"), tr("请求"), tr("应答"), tr("应答时间")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The reply's words take what room there is, on one line each; the other
    // columns are as wide as what is in view needs (measured on the rows in
    // view only, so a long capture costs nothing more per row).
    QHeaderView* header = m_table->horizontalHeader();
    header->setResizeContentsPrecision(0);
    for (int column : {0, 1, 2, 3, 5})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(4, QHeaderView::Stretch);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("ListenCounts"));
    // 通信统计's table and hints, inside this window, over what is heard.
    m_statsView = new StatisticsWindow(m_stats, *services.timers, this);
    // With Qt::Widget the view is an ordinary child the splitter can hold, not a window of its
    // own.
    m_statsView->setWindowFlags(Qt::Widget);
    m_statsView->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    auto* below = new QWidget(split);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(m_counts);
    belowLayout->addWidget(m_statsView, 1);
    split->addWidget(below);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    resize(900, 640);

    connect(m_pause, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            Refill();
    });
    // Table and statistics follow the same choice: 0 becomes nullopt, the whole line, and 17
    // becomes station 17.
    connect(m_station, &QSpinBox::valueChanged, this, [this](int station) {
        Refill();
        m_statsView->ChooseStation(station == 0 ? std::nullopt : std::optional<int>(station));
    });
    // A station's row chooses it; the total's row the whole line.
    connect(m_statsView->Table(), &QTableWidget::cellClicked, this, [this](int row, int) {
        // The text of column 0 decides: "12" sets the filter to 12, while a missing cell or text
        // that is no number sets 0. The spin box's own signal then refills the table.
        const QTableWidgetItem* item = m_statsView->Table()->item(row, 0);
        bool ok = false;
        const int station = item ? item->text().toInt(&ok) : 0;
        m_station->setValue(ok ? station : 0);
    });
    connect(csv, &QPushButton::clicked, this, [this] {
        const QString path =
            SaveFileName(m_services, this, FileKind::Csv, tr("导出CSV"),
                         QStringLiteral("listen.csv"), QStringLiteral("CSV (*.csv)"));
        QString why;
        if (!path.isEmpty() && !SaveCsv(path, &why))
            m_state->setText(why);
    });
    connect(pcap, &QPushButton::clicked, this, [this] {
        const QString path =
            SaveFileName(m_services, this, FileKind::Csv, tr("保存为 pcap"),
                         QStringLiteral("listen.pcap"), QStringLiteral("pcap (*.pcap)"));
        QString why;
        if (!path.isEmpty() && !SavePcap(path, &why))
            m_state->setText(why);
    });

    // The port object sits on the library with its writes cut off: nothing
    // in this window, or anything else that reaches it, can send.
    m_guard = std::make_unique<ReceiveOnlyComm>(*services.serial);
    // cComm is handed the guard and the timer, so they are created before it and, being declared
    // before it, are destroyed after it.
    m_poll = std::make_unique<Timer>(*services.timers);
    m_comm = std::make_unique<cComm>(*m_guard, *services.clock);
    m_comm->InitObject(*m_poll);
    InitSerialTables();
    if (m_comm->OpenComm(line.port, line.baud, line.stopIndex, line.parityIndex) != 0) {
        m_state->setText(tr("打开%1失败").arg(portText));
        return;
    }
    m_comm->DiscardInput();
    m_state->setText(tr("监听中, 不发送: %1").arg(portText));
    BusFramerOptions options;
    options.replyTimeoutUs = static_cast<std::int64_t>(replyTimeoutMs) * 1000;
    // The gap never falls below 20000 us: a computed pause of 4000 gives 20000, one of 30000 stays
    // 30000.
    options.splitGapUs = std::max(FramePauseUs(line.baud), kBunchUs);
    // Taken just before the listener is created, because TimeText and SavePcap add the event times
    // to it.
    m_startMs = Now(services).toMSecsSinceEpoch();
    m_listener =
        std::make_unique<LineListener>(*m_comm, *services.clock, *services.timers, options);
    m_listener->onEvent = [this](const HeardEvent& e) { Add(e); };
    UpdateCounts();
}

// The listener goes first, since it works on m_comm. Then the port is closed, which lets another
// owner open the line, and the port object is dropped last.
ListenWindow::~ListenWindow() {
    m_listener.reset();
    if (m_comm && m_comm->PortOpen())
        m_comm->CloseComm();
    m_comm.reset();
}

// Gives local time, with the offset cut to whole milliseconds: 1999 us adds 1 ms.
QString ListenWindow::TimeText(std::int64_t us) const {
    return QDateTime::fromMSecsSinceEpoch(m_startMs + us / 1000)
        .toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Stores first and shows second, so an event heard while paused or filtered out still reaches
// Refill and the exports. Counts and statistics take it regardless of either.
void ListenWindow::Add(const HeardEvent& e) {
    Heard h;
    h.row = RowOf(e);
    h.file = RowOf(e, HeardWords::Chinese);
    if (e.request)
        h.frames.push_back({e.requestFrame.bytes, e.requestFrame.firstUs});
    // Reply bytes are kept for a pair or an orphan alone; other kinds keep just their request, if
    // there is one.
    if (e.kind == HeardEvent::Kind::Pair || e.kind == HeardEvent::Kind::Orphan)
        h.frames.push_back({e.replyFrame.bytes, e.replyFrame.firstUs});
    m_heard.push_back(std::move(h));
    if (!m_pause->isChecked() && Passes(m_heard.back()))
        Show(m_heard.back());
    UpdateCounts();
    if (m_heardStats.Add(e))
        m_statsView->CountsChanged();
}

// Station 0 lets everything through. With a station chosen, an event that carries no station is
// left out.
bool ListenWindow::Passes(const Heard& h) const {
    const int station = m_station->value();
    return station == 0 || (h.row.station && *h.row.station == station);
}

void ListenWindow::Show(const Heard& h) {
    // The position is read before the row goes in, because a new row can move the maximum and a
    // table at its end would no longer look so.
    QScrollBar* scroll = m_table->verticalScrollBar();
    // Follows the newest row unless scrolled back.
    const bool follow = scroll->value() == scroll->maximum();
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    // These follow the header's column order. A missing station or reply time gives an empty cell;
    // 12.34 reads "12.3 ms".
    const QString texts[] = {
        TimeText(h.row.atUs),
        h.row.station ? QString::number(*h.row.station) : QString(),
        h.row.split ? tr("%1 (分段)").arg(h.row.kind) : h.row.kind,
        h.row.asked,
        h.row.answered,
        h.row.replyMs ? tr("%1 ms").arg(*h.row.replyMs, 0, 'f', 1) : QString(),
    };
    for (int c = 0; c < 6; ++c)
        m_table->setItem(r, c, new QTableWidgetItem(texts[c]));
    if (follow)
        m_table->scrollToBottom();
}

void ListenWindow::Refill() {
    m_table->setRowCount(0);
    for (const Heard& h : m_heard)
        if (Passes(h))
            Show(h);
}

int ListenWindow::ShownRows() const {
    return m_table->rowCount();
}

// The totals come from the listener, so they cover the whole line whichever station is chosen.
void ListenWindow::UpdateCounts() {
    if (!m_listener)
        return;
    const BusFramer::Counts& n = m_listener->Counts();
    const auto num = [](std::uint64_t v) { return QString::number(v); };
    m_counts->setText(tr("应答 %1 (异常 %2), 无应答 %3, 校验错误 %4, 无请求的应答 %5, "
                         "广播 %6, 噪声 %7 段, 分段 %8")
                          .arg(num(n.pairs), num(n.exceptions), num(n.noReply), num(n.crcErrors),
                               num(n.orphans), num(n.broadcasts), num(n.noiseRuns), num(n.splits)));
}

namespace {

// Whether a save went through; why not, in one line, when it did not.
bool Saved(const std::optional<FileFailure>& failure, QString* why) {
    // The pointer may be null, and its text is written on failure only, so a success leaves the
    // caller's string alone.
    if (failure && why)
        *why = failure->Text();
    return !failure;
}

}  // namespace

// Writes the rows the station filter lets through, including those heard during a pause. Numbers
// need no CsvField, since number() writes a decimal point whatever the locale: 12.34 becomes 12.3.
bool ListenWindow::SaveCsv(const QString& path, QString* why) const {
    QString text = QStringLiteral("时间,站,类型,请求,应答,应答时间(ms)\n");
    for (const Heard& h : m_heard) {
        if (!Passes(h))
            continue;
        text += QStringList{TimeText(h.row.atUs),
                            h.row.station ? QString::number(*h.row.station) : QString(),
                            CsvField(h.file.kind),
                            CsvField(h.file.asked),
                            CsvField(h.file.answered),
                            h.row.replyMs ? QString::number(*h.row.replyMs, 'f', 1) : QString()}
                    .join(QLatin1Char(','));
        text += QLatin1Char('\n');
    }
    return Saved(SaveWhole(path, text.toUtf8()), why);
}

// Unlike SaveCsv this ignores the station filter and writes all stored frames. Times are
// microseconds since the epoch: a start of 5000 ms and an offset of 250 us give 5000250.
bool ListenWindow::SavePcap(const QString& path, QString* why) const {
    QByteArray bytes = PcapFile::Header();
    for (const Heard& h : m_heard)
        for (const auto& [frame, us] : h.frames)
            bytes += PcapFile::Record(frame, m_startMs * 1000 + us);
    return Saved(SaveWhole(path, bytes), why);
}

}  // namespace velq
