#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velq {

// Where a fixed-size window of this size goes on a screen's available area:
// centred, and where it does not fit, with its top-left corner (title bar,
// menu bar) on the screen rather than above or left of it.
QPoint PlaceOnScreen(QSize window, QRect available);

}  // namespace velq
