#include "app/FormStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

namespace velq {

namespace {

// Left of the first character: the frame and one pixel of air.
constexpr int kListInset = 2;
// Space QLineEdit keeps blank at each side, given back to the text.
constexpr int kLineEditMargin = 2;
// Where a caption starts, right of the border's first stretch.
constexpr int kCaptionIndent = 6;

QStyle* BaseStyle(QStyle* base) {
    if (base)
        return base;
    // A style of its own: QProxyStyle takes ownership of its base.
    return QStyleFactory::create(QApplication::style()->name());
}

}  // namespace

FormStyle::FormStyle(QStyle* base) : QProxyStyle(BaseStyle(base)) {}

void FormStyle::Apply(QWidget& root) {
    static QPointer<FormStyle> instance;
    if (!instance) {
        instance = new FormStyle;
        instance->setParent(QCoreApplication::instance());
    }
    root.setStyle(instance);
    for (QWidget* w : root.findChildren<QWidget*>())
        w->setStyle(instance);
}

int FormStyle::ArrowWidth(const QFontMetrics& metrics) {
    // Room for the arrow glyph, which is 8 pixels wide at most.
    return qMax(7, metrics.height() * 2 / 5);
}

QRect FormStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl sub, const QWidget* widget) const {
    if (control == CC_ComboBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            const QRect r = box->rect;
            const int arrow = ArrowWidth(box->fontMetrics);
            QRect out;
            if (sub == SC_ComboBoxArrow)
                out = QRect(r.right() - arrow - 1, r.top(), arrow + 1, r.height());
            else if (sub == SC_ComboBoxEditField)
                out = QRect(r.left() + kListInset, r.top() + 2, r.width() - kListInset - arrow - 2,
                            r.height() - 4);
            if (!out.isNull())
                return visualRect(box->direction, r, out);
        }
    }
    if (control == CC_GroupBox) {
        if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option)) {
            const bool plain = !(box->subControls & SC_GroupBoxCheckBox) && !box->text.isEmpty();
            if (plain && sub == SC_GroupBoxLabel) {
                QRect label = QProxyStyle::subControlRect(control, option, sub, widget);
                label.moveTop(box->rect.top());
                if (box->direction == Qt::LeftToRight)
                    label.moveLeft(box->rect.left() + kCaptionIndent);
                else
                    label.moveRight(box->rect.right() - kCaptionIndent);
                return label;
            }
            if (plain && sub == SC_GroupBoxFrame) {
                const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
                QRect frame = box->rect;
                frame.setTop(label.center().y());
                return frame;
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void FormStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox) ||
        box->text.isEmpty()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // An etched border, broken where the caption stands.
    const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
    painter->save();
    QRegion clip(box->rect);
    clip -= label.adjusted(-2, 0, 2, 0);
    painter->setClipRegion(clip);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(box->palette.color(QPalette::Mid));
    painter->drawRect(frame.adjusted(0, 0, -2, -2));
    painter->setPen(box->palette.color(QPalette::Light));
    painter->drawRect(frame.adjusted(1, 1, -1, -1));
    painter->restore();

    // The caption as the base style draws it (its colour, its font).
    QStyleOptionGroupBox caption(*box);
    caption.subControls = SC_GroupBoxLabel;
    QProxyStyle::drawComplexControl(control, &caption, painter, widget);
}

void FormStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // A list's own line edit too: its text then starts where a plain list's does.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setTextMargins(-kLineEditMargin, 0, -kLineEditMargin, 0);
}

void FormStyle::unpolish(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setTextMargins(0, 0, 0, 0);
    QProxyStyle::unpolish(widget);
}

}  // namespace velq
