// Room a control gives its text, as its style lays it out, for the tests that
// check texts fit their controls.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

namespace velq {

// Room for text in a line edit: its contents rectangle as the style makes
// it, less the text margins and the 2 pixels a side QLineEdit keeps.
inline int TextRoom(const QLineEdit& edit) {
    QStyleOptionFrame opt;
    opt.initFrom(&edit);
    opt.rect = edit.contentsRect();
    opt.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect r = edit.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &edit);
    const QMargins m = edit.textMargins();
    return r.width() - m.left() - m.right() - 4;
}

// Room for text in a list: the edit field less the pixel the label keeps on
// either side, or, for a list that takes typed text, its line edit's room.
inline int TextRoom(const QComboBox& box) {
    if (const QLineEdit* edit = box.lineEdit())
        return TextRoom(*edit);
    QStyleOptionComboBox opt;
    opt.initFrom(&box);
    opt.editable = false;
    opt.frame = box.hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &box);
    return field.width() - 2;
}

}  // namespace velq
