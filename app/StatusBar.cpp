#include "app/StatusBar.h"

#include <QLabel>

namespace velq {

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    // The window is not resizable: no grip.
    setSizeGripEnabled(false);
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    setFont(font);
    // One line of text, whatever it shows: the window's height depends on it.
    setFixedHeight(QFontMetrics(font).height() + 8);
    m_port = AddLabel("StatusPort", 0);
    m_device = AddLabel("StatusDevice", 0);
    m_outcome = AddLabel("StatusOutcome", 1);
    SetPortText(tr("已关闭"));
    m_device->hide();
}

QLabel* StatusBar::AddLabel(const char* name, int stretch) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    addWidget(label, stretch);
    return label;
}

void StatusBar::SetPortText(const QString& text) {
    m_port->setText(text);
}

void StatusBar::SetDeviceText(const QString& text) {
    m_device->setText(text);
    m_device->setVisible(!text.isEmpty());
}

void StatusBar::SetLastOutcome(const QString& text) {
    m_outcome->setText(text);
}

void StatusBar::SetActivity(const QString& key, const QString& text) {
    auto it = m_activities.find(key);
    if (text.isEmpty()) {
        if (it != m_activities.end())
            it->second->hide();
        return;
    }
    if (it == m_activities.end()) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusActivity_") + key);
        label->setTextFormat(Qt::PlainText);
        addPermanentWidget(label);
        it = m_activities.emplace(key, label).first;
    }
    it->second->setText(text);
    it->second->show();
}

QString StatusBar::PortText() const {
    return m_port->text();
}

QString StatusBar::DeviceText() const {
    return m_device->text();
}

QString StatusBar::LastOutcome() const {
    return m_outcome->text();
}

QString StatusBar::Activity(const QString& key) const {
    const auto it = m_activities.find(key);
    return it == m_activities.end() || it->second->isHidden() ? QString() : it->second->text();
}

QString StatusBar::Shown() const {
    QStringList parts;
    for (const QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (!label->isHidden() && !label->text().isEmpty())
            parts << label->text();
    return parts.join(QStringLiteral("  |  "));
}

}  // namespace velq
