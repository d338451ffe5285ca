/*
 * Draws the program's icon in two forms, pixels through QPainter and SVG text, from one set of
 * coordinates and colours on a 32 by 32 grid. Draw and AppIconSvg go through the same order,
 * housing, label, text, LEDs, since later shapes cover earlier ones. The lettering and its size
 * are written out in both, so a change to them has to be made twice. AppIcon collects AppIconImage
 * at several sizes.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace velq {

namespace {

// The drawing on a 32 × 32 grid, shared by the painted and the SVG forms.
const QColor kEdge(20, 40, 90);
const QColor kBody(40, 90, 200);
const QColor kLabel(235, 240, 250);
const QColor kLedBright(120, 255, 120);
const QColor kLed(40, 200, 60);
const QRectF kHousing(3, 3, 26, 26);
constexpr qreal kCorner = 4;
constexpr qreal kEdgeWidth = 1.2;
const QRectF kLabelRect(7, 7, 18, 9);
constexpr qreal kLedRadius = 1.2;

// Two rows of six channel LEDs.
template <typename F>
void ForEachLed(F&& f) {
    // Centres run from x = 8.0 to 8.0 + 5 * 3.2 = 24.0, at y = 20.5 and 24.5. Columns 0 and 3 of
    // each row are the bright ones.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 6; ++i)
            f(QPointF(8.0 + i * 3.2, 20.5 + row * 4.0), i % 3 == 0 ? kLedBright : kLed);
}

void Draw(QPainter& p, int size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // At size 64 the factor is 2, so the 1.2 wide edge comes out 2.4 pixels wide.
    const qreal s = size / 32.0;
    p.scale(s, s);
    p.setPen(QPen(kEdge, kEdgeWidth));
    p.setBrush(kBody);
    p.drawRoundedRect(kHousing, kCorner, kCorner);
    p.setPen(Qt::NoPen);
    p.setBrush(kLabel);
    p.drawRect(kLabelRect);
    // Text is drawn with the pen, which was switched off for the label's rectangle.
    p.setPen(kEdge);
    QFont f(QStringLiteral("Sans"));
    // Counted in grid units, since the painter is scaled; a point size would also depend on the
    // screen's resolution.
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(kLabelRect, Qt::AlignCenter, QStringLiteral("VQ"));
    p.setPen(Qt::NoPen);
    ForEachLed([&p](QPointF at, const QColor& colour) {
        p.setBrush(colour);
        p.drawEllipse(at, kLedRadius, kLedRadius);
    });
}

}  // namespace

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the area outside the rounded housing has to be
    // cleared.
    image.fill(Qt::transparent);
    QPainter p(&image);
    Draw(p, size);
    return image;
}

QString AppIconSvg() {
    // Four significant digits hide rounding noise from the LED steps, and the decimal point is a
    // dot in every locale, as SVG needs.
    const auto n = [](qreal v) { return QString::number(v, 'g', 4); };
    // Each arg() call fills the lowest place numbers still open: the first takes %1 to %9, the
    // second %10 to %13.
    QString svg =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
            "viewBox=\"0 0 32 32\">\n"
            "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\" "
            "stroke=\"%7\" stroke-width=\"%8\"/>\n"
            "  <rect x=\"%9\" y=\"%10\" width=\"%11\" height=\"%12\" fill=\"%13\"/>\n")
            .arg(n(kHousing.x()), n(kHousing.y()), n(kHousing.width()), n(kHousing.height()),
                 n(kCorner), kBody.name(), kEdge.name(), n(kEdgeWidth), n(kLabelRect.x()))
            .arg(n(kLabelRect.y()), n(kLabelRect.width()), n(kLabelRect.height()), kLabel.name());
    svg += QStringLiteral(
               "  <text x=\"%1\" y=\"%2\" font-family=\"sans-serif\" font-size=\"8\" "
               "font-weight=\"bold\" text-anchor=\"middle\" dominant-baseline=\"central\" "
               "fill=\"%3\">VQ</text>\n")
               .arg(n(kLabelRect.center().x()), n(kLabelRect.center().y()), kEdge.name());
    // Colours and positions come from the same walk as in Draw, so both forms show the same LEDs.
    ForEachLed([&](QPointF at, const QColor& colour) {
        svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
                   .arg(n(at.x()), n(at.y()), n(kLedRadius), colour.name());
    });
    svg += QStringLiteral("</svg>\n");
    return svg;
}

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn afresh rather than scaled from another, which keeps small icons sharper.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

}  // namespace velq
