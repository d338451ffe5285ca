#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace velq {

// The program's icon: a small transmitter module with its channel LEDs, drawn
// here so that no image file has to ship with the program.
QIcon AppIcon();

// The same drawing for the desktop's icon theme: one size as an image, and
// the scalable form as SVG text.
QImage AppIconImage(int size);
QString AppIconSvg();

}  // namespace velq
