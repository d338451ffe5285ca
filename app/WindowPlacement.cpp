/*
 * Centres a window on each axis separately, from sizes alone.
 */
#include "app/WindowPlacement.h"

#include <algorithm>

namespace velq {

QPoint PlaceOnScreen(QSize window, QRect available) {
    // In 1920 pixels, a width of 800 gives offset 560; 2000 gives -40, raised to 0.
    const int x = available.left() + std::max(0, (available.width() - window.width()) / 2);
    const int y = available.top() + std::max(0, (available.height() - window.height()) / 2);
    return {x, y};
}

}  // namespace velq
