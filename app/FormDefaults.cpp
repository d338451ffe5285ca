#include "app/FormDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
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

// Captions a translation shortens to fit their controls, each with its text in
// full. The Chinese caption is the full text itself.
struct FullCaption {
    const char* control;
    struct {
        const char* source;
        const char* comment;
    } text;  // QT_TRANSLATE_NOOP3's pair
};
constexpr FullCaption kFullCaptions[] = {
    {"Frame15", QT_TRANSLATE_NOOP3("frmMain", "站地址", "in full")},
    {"Command13", QT_TRANSLATE_NOOP3("frmMain", "复位通信参数", "in full")},
    {"Command59", QT_TRANSLATE_NOOP3("frmMain", "重启模块", "in full")},
    {"Frame14", QT_TRANSLATE_NOOP3("frmMain", "实时AD值（16Bit)协议1", "in full")},
    {"Frame17", QT_TRANSLATE_NOOP3("frmMain", "实时AD值（16Bit)协议2", "in full")},
    {"Frame19", QT_TRANSLATE_NOOP3("frmMain", "实时AD值（16Bit)Kestra协议", "in full")},
    {"Command51", QT_TRANSLATE_NOOP3("frmMain", "上限读取", "in full")},
    {"Command49", QT_TRANSLATE_NOOP3("frmMain", "下限读取", "in full")},
    {"Frame12", QT_TRANSLATE_NOOP3("frmMain", "模拟量输入使能", "in full")},
};

QString Caption(const QWidget& w) {
    if (const auto* box = qobject_cast<const QGroupBox*>(&w))
        return box->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        return button->text();
    return {};
}

// A shortened caption's full text leads its control's tooltip, before any
// tooltip the control has of its own.
void ShowFullCaptions(QWidget& root) {
    for (const FullCaption& c : kFullCaptions) {
        auto* w = root.findChild<QWidget*>(QLatin1String(c.control));
        if (!w)
            continue;
        const QString full = QCoreApplication::translate("frmMain", c.text.source, c.text.comment);
        if (full == Caption(*w))
            continue;
        const QString own = w->toolTip();
        w->setToolTip(own.isEmpty() ? full : full + QLatin1Char('\n') + own);
    }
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

    ShowFullCaptions(*root);
}

}  // namespace velq
