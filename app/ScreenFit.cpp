/*
 * Sizes and places top-level widgets so that they fit the usable part of the screen together with
 * their frame. KeepOnScreen gets the area and the frame, bounds the size and then positions the
 * window. g_lastFrame is shared by all windows: a frame measured on one serves as the estimate for
 * another that is not yet shown.
 */
#include "app/ScreenFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "app/WindowPlacement.h"

namespace velq {

namespace {

// The frame a window had when it was last measured: the best guess for the
// next one before the window system has drawn it.
QMargins g_lastFrame(-1, -1, -1, -1);

// geometry() leaves the frame out and frameGeometry() includes it, so an inner left of 108 and an
// outer left of 100 mean a margin of 8.
QMargins Measured(const QWidget& window) {
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

}  // namespace

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.isWindow() && window.windowHandle()
                                ? window.screen()
                                : (window.window() ? window.window()->screen() : nullptr);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen, a square of 16384 pixels stands in, large enough not to limit ordinary
    // windows.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1 << 14, 1 << 14);
}

QMargins FrameMargins(const QWidget& window) {
    if (window.isVisible() && window.testAttribute(Qt::WA_WState_Created)) {
        const QMargins m = Measured(window);
        if (m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0) {
            g_lastFrame = m;
            return m;
        }
    }
    // A left margin of -1 marks that nothing has been measured yet.
    if (g_lastFrame.left() >= 0)
        return g_lastFrame;
    return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0};
}

// With 911 x 512 available and a frame of 30 on top, a wish for 1000 x 700 becomes 911 x 482. The
// lower limit of 1 applies when the frame alone fills the area.
QSize BoundedSize(QSize wanted, QRect available, QMargins frame) {
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    return {std::max(1, std::min(wanted.width(), width)),
            std::max(1, std::min(wanted.height(), height))};
}

void KeepOnScreen(QWidget& window) {
    const QRect available = AvailableArea(window);
    const QMargins frame = FrameMargins(window);
    const QSize wanted = window.testAttribute(Qt::WA_Resized)
                             ? window.size()
                             : window.sizeHint().expandedTo(window.minimumSizeHint());
    const QSize size = BoundedSize(wanted, available, frame);
    // resize sets WA_Resized, so a later call starts from this size and no longer from the size
    // hint.
    window.resize(size);
    const QSize outer = size.grownBy(frame);
    QRect area = available;
    // Over the middle of the parent window, as far as the screen allows.
    if (const QWidget* parent = window.parentWidget()) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires. With an area from 0 to 910 and an outer width of 400, the left edge can be at
        // most 910 + 1 - 400 = 511.
        const QPoint centre = parent->window()->frameGeometry().center();
        area = QRect(centre - QPoint(outer.width() / 2, outer.height() / 2), outer);
        area.moveLeft(
            std::clamp(area.left(), available.left(),
                       std::max(available.left(), available.right() + 1 - outer.width())));
        area.moveTop(
            std::clamp(area.top(), available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height())));
        window.move(area.topLeft());
        return;
    }
    window.move(PlaceOnScreen(outer, available));
}

}  // namespace velq
