/*
 * Disables a set of widgets under one tooltip and later restores each from the snapshot taken
 * beforehand.
 */
#include "app/SendHold.h"

#include <QPushButton>
#include <QWidget>

namespace velq {

void SendHold::Hold(const std::vector<QWidget*>& controls, const QString& why) {
    // Without this, a second Hold would record the disabled state and the earlier reason as what
    // to give back.
    if (m_holding)
        Release();
    m_holding = true;
    for (QWidget* w : controls) {
        m_kept.push_back({w, w->isEnabled(), w->toolTip()});
        w->setEnabled(false);
        w->setToolTip(why);
    }
}

void SendHold::Release() {
    for (const Kept& k : m_kept) {
        // The QPointer is null if the widget was destroyed during the hold.
        if (!k.control)
            continue;
        k.control->setToolTip(k.toolTip);
        k.control->setEnabled(k.enabled);
    }
    m_kept.clear();
    m_holding = false;
}

std::vector<QWidget*> SendHold::FormSenders(QWidget& form) {
    std::vector<QWidget*> senders;
    for (QPushButton* b : form.findChildren<QPushButton*>()) {
        const QString name = b->objectName();
        if (name == QLatin1String("cmdOpenPort") || name == QLatin1String("cmdClosePort") ||
            name == QLatin1String("Command23"))
            continue;
        senders.push_back(b);
    }
    return senders;
}

}  // namespace velq
