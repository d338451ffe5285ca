#pragma once

#include <QChartView>
#include <QPolygonF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/TrendHistory.h"
#include "app/WindowHooks.h"

class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QScrollBar;
class QValueAxis;

namespace velq {

struct AppServices;
class TrendWindow;

// (ms since the epoch, value) to a pixel of the plot area.
struct TrendPixelMap {
    double left = 0, perMs = 0, bottom = 0, perValue = 0, low = 0;
    std::int64_t startMs = 0;
    QPointF operator()(std::int64_t ms, double value) const {
        return {left + static_cast<double>(ms - startMs) * perMs,
                bottom - (value - low) * perValue};
    }
};

// The chart: Qt Charts lays out the axes and the legend; the lines are
// drawn over the plot area from the history itself, so that a gap (the
// error mark, a failed read) breaks a line, which a chart series cannot show.
class TrendView : public QChartView {
  public:
    explicit TrendView(TrendWindow& owner);

  protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    // A run's points in pixels, at most two to a pixel column.
    void ToPixels(const TrendPixelMap& map, const QPolygonF& run, QPolygonF& pixels) const;

    TrendWindow& m_owner;
};

// CH1 to CH12 over time, from every channel reading the window takes. It
// follows the newest reading over the last 10 minutes unless paused or
// scrolled back; the history goes back two hours.
class TrendWindow : public QWidget {
    Q_OBJECT

  public:
    TrendWindow(TrendHistory& history, AppServices& services, WindowHooks hooks,
                QWidget* parent = nullptr);
    ~TrendWindow() override;

    static constexpr std::int64_t kDefaultSpanMs = 10 * 60 * 1000;
    // A lone reading's marker, and how near the pointer must come to a reading.
    static constexpr double kMarkerRadius = 3.0;
    static constexpr double kHoverPixels = 8.0;

    void SetPaused(bool paused);
    bool Paused() const;
    void SetChannelVisible(int ch, bool visible);
    bool ChannelVisible(int ch) const;
    // How much time the plot shows, and where it ends.
    void SetSpanMs(std::int64_t span);
    std::int64_t SpanMs() const { return m_spanMs; }
    std::int64_t ViewEndMs() const { return m_viewEndMs; }
    // Whether the view moves on with each new reading.
    bool Following() const;
    // Shows the span that ends at endMs, as the scroll bar does.
    void ScrollTo(std::int64_t endMs);

    // The unbroken pieces of channel ch's line in the shown span, as
    // (ms since the epoch, value) points.
    std::vector<QPolygonF> Runs(int ch) const;
    // What hovering at this point of the view shows: the channel, time and
    // value of the nearest reading drawn within kHoverPixels; empty if none.
    QString HoverText(QPointF pixel) const;
    // The value range that fits what the shown channels hold in the shown span.
    std::pair<double, double> ValueRange() const;
    // Sets the axes to the shown span and repaints the chart at once; the
    // window otherwise does so once per turn of the event loop.
    void RedrawNow();

    // Asks for a file and writes the whole history as CSV.
    void ExportCsv();

    QChart& Chart() { return *m_chart; }
    TrendView& View() { return *m_view; }
    QLineSeries* Series(int ch) const { return m_series[static_cast<std::size_t>(ch)]; }
    QPushButton* PauseButton() const { return m_pause; }
    QPushButton* ExportButton() const { return m_export; }
    QScrollBar* ScrollBar() const { return m_scroll; }

    // Maps the axes' span and range onto the chart's plot area.
    TrendPixelMap Mapping() const;
    QPointF ToPixel(std::int64_t ms, double value) const { return Mapping()(ms, value); }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void BuildChart();
    // Background, grid, axes and legend texts in the window's palette, so a
    // dark desktop gets a dark plot.
    void ApplyPalette();
    void OnAdded();
    void Refresh();
    void ApplyAxes();
    void UpdateScrollBar();

    TrendHistory& m_history;
    AppServices& m_services;
    WindowHooks m_hooks;
    QChart* m_chart = nullptr;
    TrendView* m_view = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_valueAxis = nullptr;
    std::array<QLineSeries*, kChannelCount> m_series{};
    QPushButton* m_pause = nullptr;
    QPushButton* m_export = nullptr;
    QComboBox* m_spanList = nullptr;
    QScrollBar* m_scroll = nullptr;
    std::int64_t m_spanMs = kDefaultSpanMs;
    std::int64_t m_viewEndMs = 0;
    // What the axes show, as set last.
    std::int64_t m_axisEndMs = 0;
    std::int64_t m_axisSpanMs = kDefaultSpanMs;
    std::pair<double, double> m_range{0.0, 100.0};
    bool m_redrawPending = false;
    bool m_following = true;
    bool m_settingScroll = false;
    Event<>::Id m_addedId = 0;
};

}  // namespace velq
