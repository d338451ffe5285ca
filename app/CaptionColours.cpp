/*
 * Recolours blue captions so that they stay readable on the window colour behind them.
 * AdaptBlueCaptions finds and marks them, and ReadableOn moves the blue towards white or black
 * until ContrastRatio is high enough. The mark stays on the widget, so a later call still knows a
 * caption whose palette is no longer blue.
 */
#include "app/CaptionColours.h"

#include <QPalette>
#include <QWidget>
#include <cmath>

namespace velq {

namespace {

constexpr double kReadable = 4.5;
constexpr const char* kBlueCaption = "velqBlueCaption";
const QColor kBlue(0, 0, 255);

double Linear(double channel) {
    // Undoes the sRGB curve, as luminance has to be summed from linear light.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void SetCaption(QWidget& w, const QColor& colour) {
    QPalette p = w.palette();
    // The disabled group is left out, so disabled captions keep their own colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::WindowText, colour);
    w.setPalette(p);
}

}  // namespace

// Runs from 1 for equal colours to 21 for black on white; the order of the arguments does not
// matter.
double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background, double minimum) {
    if (ContrastRatio(colour, background) >= minimum)
        return colour;
    // At luminance 0.18 white gives 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 = 4.6, so the chosen
    // end reaches 4.5 on any background.
    const QColor towards = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Steps of one percent, stopping at the first that passes, keep as much of the colour as
    // possible.
    for (int step = 1; step <= 100; ++step) {
        const QColor mixed = Mix(colour, towards, step / 100.0);
        if (ContrastRatio(mixed, background) >= minimum)
            return mixed;
    }
    // Reached when even the pure end colour misses the minimum, which a higher one than 4.5 can
    // cause.
    return towards;
}

void AdaptBlueCaptions(QWidget& root) {
    const QList<QWidget*> all = root.findChildren<QWidget*>();
    for (QWidget* w : all) {
        // The layout's blue: the control's own palette, as the form sets it.
        if (!w->property(kBlueCaption).isValid() && w->testAttribute(Qt::WA_SetPalette) &&
            w->palette().color(QPalette::Active, QPalette::WindowText) == kBlue)
            w->setProperty(kBlueCaption, true);
        if (!w->property(kBlueCaption).isValid())
            continue;
        // What the caption stands on: its parent's window colour.
        const QWidget* under = w->parentWidget() ? w->parentWidget() : w;
        // Starts from the pure blue each time, not the current colour, so repeated calls do not
        // drift and a white background brings the blue back.
        SetCaption(*w, ReadableOn(kBlue, under->palette().color(QPalette::Window), kReadable));
    }
}

}  // namespace velq
