/*
 * Draws the channel history as a chart with a legend, pause button, span list and scroll bar. A
 * row added to the history, or a change of scroll, span or visibility, goes through Refresh, which
 * queues ApplyAxes to fix the time span and value range the axes show. The paint that follows asks
 * Mapping for that same span and range, cuts each visible channel's rows into runs and strokes
 * them over the empty chart series. Hovering uses the same runs and mapping, so it finds readings
 * where they were drawn. The chart must be built before the view, and the controls before the
 * first Refresh.
 */
#include "app/TrendWindow.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/AppDialogs.h"
#include "app/AppServices.h"
#include "app/CaptionColours.h"
#include "device/NumberText.h"
#include "session/SafeFile.h"

namespace velq {

namespace {

// Twelve colours that stay apart on a white plot.
const std::array<QColor, kChannelCount> kColours = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
    QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22),
    QColor(0x17, 0xbe, 0xcf), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x80, 0x00)};

// A preset of the span list. The text is the untranslated source string; it goes through tr only
// when the list is filled.
struct Span {
    const char* text;
    std::int64_t ms;
};
// The order counts: the constructor selects index 1, which has to stay the entry equal to
// kDefaultSpanMs.
const Span kSpans[] = {
    {QT_TRANSLATE_NOOP("velq::TrendWindow", "1 分钟"), 60 * 1000},
    {QT_TRANSLATE_NOOP("velq::TrendWindow", "10 分钟"), 10 * 60 * 1000},
    {QT_TRANSLATE_NOOP("velq::TrendWindow", "1 小时"), 60 * 60 * 1000},
    {QT_TRANSLATE_NOOP("velq::TrendWindow", "2 小时"), 2 * 60 * 60 * 1000},
};

}  // namespace

// Needs the owner's chart to exist already, since Chart() dereferences the pointer here. Mouse
// tracking delivers move events with no button held, which the hover text depends on.
TrendView::TrendView(TrendWindow& owner) : QChartView(&owner.Chart()), m_owner(owner) {
    setRenderHint(QPainter::Antialiasing, false);
    setObjectName(QStringLiteral("TrendView"));
    setMouseTracking(true);
}

// Overwrites pixels, so the caller can reuse one buffer for many runs. Points must come in time
// order, because a column counts as finished as soon as another one starts.
void TrendView::ToPixels(const TrendPixelMap& map, const QPolygonF& run, QPolygonF& pixels) const {
    pixels.clear();
    pixels.reserve(run.size());
    // More readings than pixel columns: each column keeps its highest and
    // lowest point, which draws the same line with fewer segments.
    int column = std::numeric_limits<int>::min();
    // An index rather than a reference, so it stays valid while pixels grows.
    qsizetype first = 0;  // the column's first point in pixels
    for (const QPointF& reading : run) {
        const QPointF p = map(static_cast<std::int64_t>(reading.x()), reading.y());
        // floor, not a cast alone: a point left of the view has a negative x, and truncation would
        // merge columns -1 and 0.
        const int c = static_cast<int>(std::floor(p.x()));
        if (c != column) {
            column = c;
            first = pixels.size();
            pixels.append(p);
        } else if (pixels.size() - first == 1) {
            pixels.append(p);
        } else {
            // The column already has two points, and a new one may only push the extremes outward.
            // With y 50, 40, 60, 45 the pair starts as 50 and 40, 60 replaces 50, and 45 lies
            // between and is dropped. Pixel y grows downwards, so top is the smaller one.
            QPointF& a = pixels[first];
            QPointF& b = pixels[first + 1];
            QPointF& top = a.y() <= b.y() ? a : b;
            QPointF& bottom = a.y() <= b.y() ? b : a;
            if (p.y() < top.y())
                top = p;
            else if (p.y() > bottom.y())
                bottom = p;
        }
    }
}

// Runs after the chart has painted itself, so the lines lie above the grid. It reads the rows
// afresh at each paint and keeps no copy of them.
void TrendView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    const QRectF plot = m_owner.Chart().plotArea();
    if (plot.isEmpty())
        return;
    painter->save();
    // A marker on the newest reading sits on the plot's right edge: the clip
    // leaves room for all of it.
    const double r = TrendWindow::kMarkerRadius;
    painter->setClipRect(plot.adjusted(-r - 1, -r - 1, r + 1, r + 1));
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPolygonF pixels;
    // One mapping serves all channels of this paint; later channels are drawn over earlier ones.
    const TrendPixelMap map = m_owner.Mapping();
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (!m_owner.ChannelVisible(ch))
            continue;
        const QColor colour = m_owner.Series(ch)->color();
        QPen pen(colour);
        pen.setWidthF(1.0);
        painter->setPen(pen);
        // Runs returns no empty run, so pixels[0] below exists.
        for (const QPolygonF& run : m_owner.Runs(ch)) {
            ToPixels(map, run, pixels);
            // A reading with no neighbour to join is a marker, not a lone
            // pixel nobody sees.
            if (run.size() == 1) {
                painter->setBrush(colour);
                painter->drawEllipse(pixels[0], r, r);
                painter->setBrush(Qt::NoBrush);
            } else {
                painter->drawPolyline(pixels);
            }
        }
    }
    painter->restore();
}

// The base class gets the event first, so the chart's own hover and legend handling keeps working.
void TrendView::mouseMoveEvent(QMouseEvent* event) {
    QChartView::mouseMoveEvent(event);
    const QString text = m_owner.HoverText(event->position());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

// The history and the services are held by reference and must outlive the window. The controls are
// filled before their signals are connected, so setting them up triggers no scrolling or redraw.
TrendWindow::TrendWindow(TrendHistory& history, AppServices& services, WindowHooks hooks,
                         QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_history(history),
      m_services(services),
      m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(tr("趋势图"));
    // Closing the window deletes it, so it has to be created with new, and a plain pointer to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 560);

    BuildChart();

    m_pause = new QPushButton(tr("暂停(&P)"), this);
    m_pause->setObjectName(QStringLiteral("TrendPause"));
    m_pause->setCheckable(true);
    m_export = new QPushButton(tr("导出CSV(&E)…"), this);
    m_export->setObjectName(QStringLiteral("TrendExport"));
    m_spanList = new QComboBox(this);
    m_spanList->setObjectName(QStringLiteral("TrendSpan"));
    for (const Span& s : kSpans)
        m_spanList->addItem(tr(s.text), QVariant::fromValue<qint64>(s.ms));
    // Matches the initial m_spanMs; the signal is not connected yet, so nothing else would bring
    // the two into step.
    m_spanList->setCurrentIndex(1);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("TrendScroll"));

    auto* bar = new QHBoxLayout;
    auto* spanLabel = new QLabel(tr("显示范围:"), this);
    spanLabel->setObjectName(QStringLiteral("TrendSpanLabel"));
    auto* hint = new QLabel(tr("点击图例中的通道可隐藏或显示它"), this);
    hint->setObjectName(QStringLiteral("TrendHint"));
    bar->addWidget(spanLabel);
    bar->addWidget(m_spanList);
    bar->addWidget(m_pause);
    bar->addStretch(1);
    bar->addWidget(hint);
    bar->addStretch(1);
    bar->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_scroll);

    connect(m_pause, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
    connect(m_export, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(m_spanList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            SetSpanMs(m_spanList->itemData(index).toLongLong());
    });
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        // UpdateScrollBar moves the bar too; without this check its own changes would be taken for
        // the operator's scrolling.
        if (m_settingScroll || m_history.Empty())
            return;
        // The bar counts whole seconds, so its end can fall short of the newest reading. With rows
        // from 0 to 1500700 ms and a span of 600000 the maximum is 900, which would mean 1500000
        // and stop the following. The end of the bar therefore stands for the newest row itself.
        if (value >= m_scroll->maximum())
            ScrollTo(m_history.Rows().back().ms);
        else
            ScrollTo(m_history.Rows().front().ms + m_spanMs + std::int64_t{value} * 1000);
    });

    m_addedId = m_history.Added().Attach([this] { OnAdded(); });
    // With no rows yet the plot ends at the current time.
    m_viewEndMs =
        m_history.Empty() ? Now(m_services).toMSecsSinceEpoch() : m_history.Rows().back().ms;
    UpdateScrollBar();
    // Called directly rather than through Refresh, so the first paint already has a valid span and
    // range.
    ApplyAxes();
}

// The callback captures this; left attached, the next added row would call into a destroyed
// window.
TrendWindow::~TrendWindow() {
    m_history.Added().Detach(m_addedId);
}

// Order matters: axes and series have to be in the chart before a series can be attached to an
// axis, the legend has markers only for series already added, and the view and ApplyPalette need
// the finished chart.
void TrendWindow::BuildChart() {
    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(Qt::AlignRight);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    m_timeAxis->setTickCount(6);
    m_timeAxis->setTitleText(tr("时间"));
    m_valueAxis = new QValueAxis;
    m_valueAxis->setLabelFormat(QStringLiteral("%.1f"));
    m_valueAxis->setTitleText(tr("物理量"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_valueAxis, Qt::AlignLeft);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // The series stay empty: they give the legend its entries and colours
        // and carry each channel's shown state.
        auto* series = new QLineSeries;
        series->setName(QStringLiteral("CH%1").arg(ch + 1));
        series->setColor(kColours[static_cast<std::size_t>(ch)]);
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_valueAxis);
        m_series[static_cast<std::size_t>(ch)] = series;
    }
    for (QLegendMarker* marker : m_chart->legend()->markers()) {
        // The channel is found by comparing series pointers, so the click does not depend on the
        // order of the legend's markers.
        connect(marker, &QLegendMarker::clicked, this, [this, marker] {
            for (int ch = 0; ch < kChannelCount; ++ch)
                if (marker->series() == Series(ch))
                    SetChannelVisible(ch, !ChannelVisible(ch));
        });
    }
    m_view = new TrendView(*this);
    ApplyPalette();
}

// Needs both the chart and the view. Line colours are worked out from kColours each time, not from
// the current series colours, so repeated theme changes do not add up.
void TrendWindow::ApplyPalette() {
    const QPalette& p = palette();
    const QColor background = p.color(QPalette::Base);
    const QColor text = p.color(QPalette::Text);
    QColor grid = p.color(QPalette::Mid);
    // Some themes give Mid the plot's own colour; then a grey halfway to the text.
    if (ContrastRatio(grid, background) < 1.5)
        grid = QColor::fromRgbF((background.redF() + text.redF()) / 2,
                                (background.greenF() + text.greenF()) / 2,
                                (background.blueF() + text.blueF()) / 2);
    m_chart->setBackgroundBrush(background);
    m_chart->setBackgroundPen(Qt::NoPen);
    m_chart->setPlotAreaBackgroundVisible(false);
    m_chart->setTitleBrush(text);
    for (QAbstractAxis* axis :
         {static_cast<QAbstractAxis*>(m_timeAxis), static_cast<QAbstractAxis*>(m_valueAxis)}) {
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setLinePenColor(text);
        axis->setGridLineColor(grid);
        axis->setMinorGridLineColor(grid);
    }
    m_chart->legend()->setLabelColor(text);
    m_view->setBackgroundBrush(p.color(QPalette::Window));
    // A line needs a contrast of 3 to its plot: on a dark one the darker
    // channels (CH6's brown, CH11's navy) are lightened just enough.
    for (int ch = 0; ch < kChannelCount; ++ch)
        Series(ch)->setColor(ReadableOn(kColours[static_cast<std::size_t>(ch)], background, 3.0));
}

void TrendWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can arrive before BuildChart has made the chart and the view.
    if (event->type() != QEvent::PaletteChange || !m_chart || !m_view)
        return;
    // Comes before the loop, because SetChannelVisible copies the series colours into the legend.
    // Setting each channel to the state it already has only recolours its entry.
    ApplyPalette();
    // The legend's entries, hidden ones greyed in the new colours.
    for (int ch = 0; ch < kChannelCount; ++ch)
        SetChannelVisible(ch, ChannelVisible(ch));
}

// The button's checked state is the pause state; there is no second flag to keep in step.
bool TrendWindow::Paused() const {
    return m_pause->isChecked();
}

// Works in two passes. A change first goes to the button, whose toggled signal calls this again
// with the states equal. On that second pass pausing does nothing more, so the view stays put,
// while resuming jumps to the newest reading and follows it again.
void TrendWindow::SetPaused(bool paused) {
    if (m_pause->isChecked() != paused)
        m_pause->setChecked(paused);  // comes back through toggled
    else if (!paused)
        ScrollTo(m_history.Empty() ? m_viewEndMs : m_history.Rows().back().ms);
}

bool TrendWindow::ChannelVisible(int ch) const {
    return ch >= 0 && ch < kChannelCount && Series(ch)->isVisible();
}

// Calling it with the present state is allowed and refreshes the legend entry; a channel out of
// range is ignored.
void TrendWindow::SetChannelVisible(int ch, bool visible) {
    if (ch < 0 || ch >= kChannelCount)
        return;
    QLineSeries* series = Series(ch);
    series->setVisible(visible);
    // A hidden series keeps its legend entry, greyed, so it can be shown again.
    for (QLegendMarker* marker : m_chart->legend()->markers(series)) {
        // Has to come after the series is hidden, since the chart hides the marker along with its
        // series.
        marker->setVisible(true);
        QColor label = palette().color(QPalette::Text);
        if (!visible)
            label.setAlphaF(0.35);
        marker->setLabelBrush(label);
        // A copy: fading the swatch leaves the series colour whole for the lines and for showing
        // the channel again.
        QColor swatch = series->color();
        if (!visible)
            swatch.setAlphaF(0.2);
        marker->setBrush(swatch);
    }
    // The value range counts visible channels only, so the axis may need to change as well.
    Refresh();
}

// A span equal to a preset also selects it in the list, whose signal calls this once more; by then
// the index matches and the recursion ends. Another span leaves the list as it is. The end of the
// view does not move.
void TrendWindow::SetSpanMs(std::int64_t span) {
    // The span is a divisor in Mapping, so it must stay above zero.
    if (span <= 0)
        return;
    m_spanMs = span;
    for (int i = 0; i < m_spanList->count(); ++i)
        if (m_spanList->itemData(i).toLongLong() == span && m_spanList->currentIndex() != i)
            m_spanList->setCurrentIndex(i);
    Refresh();
}

// Pausing suspends following without clearing m_following, which tells only whether the view was
// last put at the newest reading.
bool TrendWindow::Following() const {
    return m_following && !Paused();
}

// The end is held back to the newest row, and reaching that row turns following on; an earlier end
// turns it off. With an empty history the end is taken as given and m_following stays unchanged.
void TrendWindow::ScrollTo(std::int64_t endMs) {
    if (!m_history.Empty()) {
        const std::int64_t last = m_history.Rows().back().ms;
        endMs = std::min(endMs, last);
        m_following = endMs >= last;
    }
    m_viewEndMs = endMs;
    Refresh();
}

// Refreshes even when the view stands still, because the new row changes the range of the scroll
// bar.
void TrendWindow::OnAdded() {
    if (Following())
        m_viewEndMs = m_history.Rows().back().ms;
    Refresh();
}

std::vector<QPolygonF> TrendWindow::Runs(int ch) const {
    std::vector<QPolygonF> runs;
    const auto& rows = m_history.Rows();
    const std::int64_t start = m_viewEndMs - m_spanMs;
    // One reading either side of the span, so lines run to its edges.
    std::size_t i = m_history.LowerBound(start);
    // Steps back over rows that did not ask for this channel. If LowerBound gives 8 and the
    // channel was last read in row 5, the loop stops at 6 and the step after it lands on 5. With
    // no earlier reading i ends at 0.
    while (i > 0 && !rows[i - 1].Has(ch))
        --i;
    if (i > 0)
        --i;
    QPolygonF run;
    for (; i < rows.size(); ++i) {
        const TrendHistory::Row& row = rows[i];
        // A row about other channels neither extends nor breaks this line. It also skips the end
        // check below, so the loop goes on to this channel's own next row.
        if (!row.Has(ch))
            continue;
        // The gap itself adds no point. exchange hands over the finished run and leaves an empty
        // one, so several gaps in a row produce no empty runs.
        if (row.Gap(ch)) {
            if (!run.isEmpty())
                runs.push_back(std::exchange(run, QPolygonF()));
        } else {
            // Readings far apart are not joined: the line would claim values
            // nobody read.
            if (!run.isEmpty() && row.ms - static_cast<std::int64_t>(run.back().x()) > row.joinMs)
                runs.push_back(std::exchange(run, QPolygonF()));
            // Tenths become the shown value, 235 giving 23.5. A double holds present-day
            // milliseconds exactly, so the time can be cast back without loss.
            run.append(QPointF(static_cast<double>(row.ms), row.tenths[ch] / 10.0));
        }
        // Checked after the row is used, so the first reading past the end is still part of the
        // line.
        if (row.ms > m_viewEndMs)
            break;
    }
    if (!run.isEmpty())
        runs.push_back(std::move(run));
    return runs;
}

// Looks only at rows inside the span, not at the neighbours Runs adds on either side. Values from
// 20 to 60 get a margin of 2 and give 18 to 62; a lone 25 gets the minimum margin of 1 and gives
// 24 to 26, so the range is never flat.
std::pair<double, double> TrendWindow::ValueRange() const {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto& rows = m_history.Rows();
    for (std::size_t i = m_history.LowerBound(m_viewEndMs - m_spanMs);
         i < rows.size() && rows[i].ms <= m_viewEndMs; ++i) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            if (!rows[i].Valid(ch) || !ChannelVisible(ch))
                continue;
            const double v = rows[i].tenths[ch] / 10.0;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // The limits are still infinite and crossed when no visible channel had a valid value.
    if (!(low <= high))
        return {0.0, 100.0};
    const double margin = std::max(1.0, (high - low) * 0.05);
    return {std::floor(low - margin), std::ceil(high + margin)};
}

QString TrendWindow::HoverText(QPointF pixel) const {
    const TrendPixelMap map = Mapping();
    // Widened so that a reading on the plot's edge can be hit from just outside it.
    const QRectF plot =
        m_chart->plotArea().adjusted(-kHoverPixels, -kHoverPixels, kHoverPixels, kHoverPixels);
    if (!plot.contains(pixel))
        return QString();
    double best = kHoverPixels * kHoverPixels;
    QString text;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (!ChannelVisible(ch))
            continue;
        for (const QPolygonF& run : Runs(ch)) {
            for (const QPointF& reading : run) {
                const QPointF p = map(static_cast<std::int64_t>(reading.x()), reading.y());
                const double dx = p.x() - pixel.x();
                const double dy = p.y() - pixel.y();
                // Squared distances, so no root is needed. A tie goes to the later reading, and
                // between channels to the one drawn on top.
                if (dx * dx + dy * dy > best)
                    continue;
                best = dx * dx + dy * dy;
                // Turns the plotted value back into the tenths that ChannelValueText takes: 23.5
                // becomes 235.
                const auto tenths = static_cast<std::int16_t>(std::lround(reading.y() * 10.0));
                text = QStringLiteral("CH%1  %2  %3")
                           .arg(ch + 1)
                           .arg(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(reading.x()))
                                    .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                QString::fromStdString(ChannelValueText(tenths)));
            }
        }
    }
    return text;
}

// Uses the span and range the axes were last set to, not m_viewEndMs, which may already have moved
// on while a redraw is pending. Lines and hover thus agree with the axis labels.
TrendPixelMap TrendWindow::Mapping() const {
    const QRectF plot = m_chart->plotArea();
    TrendPixelMap map;
    map.left = plot.left();
    map.bottom = plot.bottom();
    map.startMs = m_axisEndMs - m_axisSpanMs;
    // For example, 600 pixels for 600000 ms give 0.001 pixel per ms, so a reading one minute after
    // the start lies 60 pixels from the left edge.
    map.perMs = plot.width() / static_cast<double>(m_axisSpanMs);
    map.low = m_range.first;
    const double span = m_range.second - m_range.first;
    map.perValue = span > 0 ? plot.height() / span : 0.0;
    return map;
}

// The scroll bar is updated at once, only the axes wait.
void TrendWindow::Refresh() {
    UpdateScrollBar();
    // Readings may come in faster than the screen needs them: the chart is
    // redrawn once per turn of the event loop.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    // The timer is bound to this and does not fire once the window is gone. The flag is checked
    // again because RedrawNow may have done the work in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (m_redrawPending)
            ApplyAxes();
    });
}

// A range of 18 to 62 gives raw 8.8 and power 1; the factors 1, 2 and 5 are too small, so the step
// is 10 and the axis runs from 10 to 70 with 7 ticks.
void TrendWindow::ApplyAxes() {
    m_redrawPending = false;
    const auto [low, high] = ValueRange();
    m_axisEndMs = m_viewEndMs;
    m_axisSpanMs = m_spanMs;
    // Ticks at round values: a step of 1, 2 or 5 times a power of ten, for
    // about five intervals.
    const double raw = (high - low) / 5.0;
    // The logarithm needs raw above zero, which the margin in ValueRange guarantees.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    m_range = {std::floor(low / step) * step, std::ceil(high / step) * step};
    const int ticks = static_cast<int>(std::lround((m_range.second - m_range.first) / step)) + 1;
    if (m_valueAxis->tickCount() != ticks)
        m_valueAxis->setTickCount(ticks);
    m_valueAxis->setRange(m_range.first, m_range.second);
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(m_axisEndMs - m_axisSpanMs),
                         QDateTime::fromMSecsSinceEpoch(m_axisEndMs));
    // Asked for explicitly, because new rows can change the lines while both axes keep their
    // ranges.
    m_view->viewport()->update();
}

// ApplyAxes clears the pending flag, so a redraw already queued does nothing when its turn comes.
void TrendWindow::RedrawNow() {
    ApplyAxes();
    m_view->viewport()->repaint();
}

// The bar's value is the start of the view in seconds after the oldest row. With two hours of rows
// and a span of 600 s the maximum is 6600, and a view ending at 3600 s has the value 3000.
void TrendWindow::UpdateScrollBar() {
    m_settingScroll = true;
    if (m_history.Empty()) {
        m_scroll->setRange(0, 0);
    } else {
        const std::int64_t first = m_history.Rows().front().ms;
        const std::int64_t last = m_history.Rows().back().ms;
        const auto seconds = [](std::int64_t ms) {
            // A history shorter than the span would give a negative length; it becomes 0 and the
            // bar cannot move.
            return static_cast<int>(std::max<std::int64_t>(0, ms / 1000));
        };
        m_scroll->setRange(0, seconds(last - first - m_spanMs));
        m_scroll->setPageStep(seconds(m_spanMs));
        m_scroll->setValue(Following() ? m_scroll->maximum()
                                       : seconds(m_viewEndMs - first - m_spanMs));
    }
    m_settingScroll = false;
}

void TrendWindow::ExportCsv() {
    const QString suggested = QStringLiteral("velq-trend-%1.csv")
                                  .arg(Now(m_services).toString(QStringLiteral("yyyyMMdd-hhmmss")));
    const QString path = SaveFileName(m_services, this, FileKind::Csv, tr("导出CSV"), suggested,
                                      tr("CSV 文件 (*.csv)"));
    // No path means there is nothing to write to, so the export ends without a message.
    if (path.isEmpty())
        return;
    // The whole CSV is built in memory first, so SaveWhole gets the complete content in one call.
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    m_history.WriteCsv(csv);
    // A result is returned only on failure; success ends silently. The message hook may be unset,
    // and calling an empty std::function would throw.
    if (const auto failure = SaveWhole(path, csv.data())) {
        if (m_hooks.MessageBox)
            m_hooks.MessageBox(tr("导出失败: %1\n%2").arg(path, failure->Reason()), QString(),
                               MsgIcon::Warning);
    }
}

}  // namespace velq
