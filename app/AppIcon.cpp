#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace velq {

namespace {

QPixmap DrawIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    p.scale(s, s);
    // Module housing.
    p.setPen(QPen(QColor(20, 40, 90), 1.2));
    p.setBrush(QColor(40, 90, 200));
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 4, 4);
    // Front label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(7, 7, 18, 9));
    p.setPen(QColor(20, 40, 90));
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(7, 7, 18, 9), Qt::AlignCenter, QStringLiteral("VQ"));
    // Two rows of channel LEDs.
    p.setPen(Qt::NoPen);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 6; ++i) {
            p.setBrush(i % 3 == 0 ? QColor(120, 255, 120) : QColor(40, 200, 60));
            p.drawEllipse(QPointF(8.0 + i * 3.2, 20.5 + row * 4.0), 1.2, 1.2);
        }
    }
    return pm;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

}  // namespace velq
