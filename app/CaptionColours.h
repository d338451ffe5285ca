#pragma once

#include <QColor>

class QWidget;

namespace velq {

// WCAG contrast ratio of two colours, 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `colour` where it reads on `background` (a contrast of at least 4.5, text;
// 3 is enough for a line or a mark), otherwise the same hue mixed with white,
// or with black on a light background, just far enough that it does.
QColor ReadableOn(const QColor& colour, const QColor& background, double minimum = 4.5);

// The form's blue captions (#0000FF) read on the window colour of its
// palette: blue on a light window, a lighter blue on a dark one. Call when
// the form is built and again when the palette changes; it remembers which
// captions were laid out blue.
void AdaptBlueCaptions(QWidget& root);

}  // namespace velq
