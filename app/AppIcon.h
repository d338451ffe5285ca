#pragma once

#include <QIcon>

namespace velq {

// The program's icon: a small transmitter module with its channel LEDs, drawn
// here so that no image file has to ship with the program.
QIcon AppIcon();

}  // namespace velq
