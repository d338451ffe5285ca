#include "app/FormDefaults.h"

#include <QComboBox>
#include <QPalette>
#include <QWidget>

#include "ui_frmMain.h"

namespace velq {

namespace {

void ApplyPointSize(QWidget& w) {
    const QVariant size = w.property("pointSizeF");
    if (!size.isValid())
        return;
    QFont f = w.font();
    f.setPointSizeF(size.toDouble());
    w.setFont(f);
}

}  // namespace

void ApplyFormDefaults(Ui::frmMain& ui) {
    // The form's root is the parent of any of its controls.
    QWidget* root = ui.Label5->parentWidget();
    // Parents first, so a child's own size is applied after the one it inherits.
    ApplyPointSize(*root);
    for (QWidget* w : root->findChildren<QWidget*>())
        ApplyPointSize(*w);

    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        const QVariant text = box->property("editText");
        if (!box->isEditable() || !text.isValid())
            continue;
        // Typed text never becomes an entry: the entries are the module's codes.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCurrentIndex(-1);
        box->setEditText(text.toString());
    }

    // The hidden sensor group's caption is in the system's highlight colour.
    QPalette caption = ui.Frame13->palette();
    caption.setColor(QPalette::WindowText, caption.color(QPalette::Highlight));
    ui.Frame13->setPalette(caption);
}

}  // namespace velq
