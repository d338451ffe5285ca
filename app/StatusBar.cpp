#include "app/StatusBar.h"

#include <QLabel>
#include <QResizeEvent>

namespace velq {

namespace {

// The last outcome takes the room the bar leaves it (less while activities
// show beside it); a text longer than that ends in "…" with the whole of it
// in the tooltip, rather than being cut off at the edge.
class ElidingLabel : public QLabel {
  public:
    explicit ElidingLabel(QWidget* parent) : QLabel(parent) {
        // Its width comes from the bar's stretch, never from its text, so
        // shortening the text cannot change the room it is shortened to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void SetFullText(const QString& text) {
        m_full = text;
        Shorten();
    }
    const QString& FullText() const { return m_full; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Shorten();
    }

  private:
    void Shorten() {
        const QString shown =
            fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width());
        setText(shown);
        setToolTip(shown == m_full ? QString() : m_full);
    }
    QString m_full;
};

}  // namespace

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
    auto* outcome = new ElidingLabel(this);
    outcome->setObjectName(QStringLiteral("StatusOutcome"));
    outcome->setTextFormat(Qt::PlainText);
    addWidget(outcome, 1);
    m_outcome = outcome;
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
    static_cast<ElidingLabel*>(m_outcome)->SetFullText(text);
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
    return static_cast<const ElidingLabel*>(m_outcome)->FullText();
}

QString StatusBar::Activity(const QString& key) const {
    const auto it = m_activities.find(key);
    return it == m_activities.end() || it->second->isHidden() ? QString() : it->second->text();
}

QString StatusBar::Shown() const {
    QStringList parts;
    for (const QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label == m_outcome) {
            if (!LastOutcome().isEmpty())
                parts << LastOutcome();
        } else if (!label->isHidden() && !label->text().isEmpty()) {
            parts << label->text();
        }
    return parts.join(QStringLiteral("  |  "));
}

}  // namespace velq
