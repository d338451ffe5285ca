#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace velq {

// Windows and dialogs on screens smaller than they were laid out for: a
// laptop at 1366 x 768 with a scale of 1.5 leaves 911 x 512 logical pixels,
// one at 2 only 683 x 384.

// The available area (without panels) of the screen the widget is on, or
// of the primary screen before it is shown.
QRect AvailableArea(const QWidget& window);

// The window system's frame around a top-level widget: measured once it is
// shown, otherwise the frame last measured on any window, otherwise a title
// bar's height on top.
QMargins FrameMargins(const QWidget& window);

// The size a window that wants `wanted` may have inside `available` with
// `frame` around it.
QSize BoundedSize(QSize wanted, QRect available, QMargins frame);

// Resizes a top-level widget (a dialog, the trend window) to what it wants,
// at most the available area, and moves it onto that area: centred on its
// parent window where it has one, else on the screen. What it wants is the
// size given to it before (resize) or else its size hint. Its own layout or
// scroll areas must let it shrink; a dialog's buttons then stay on screen.
void KeepOnScreen(QWidget& window);

}  // namespace velq
