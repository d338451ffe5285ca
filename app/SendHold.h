#pragma once

#include <QPointer>
#include <QString>
#include <vector>

class QWidget;

namespace velq {

// Holds still the controls that would send while another owner has the line:
// each is disabled and its tooltip says why. Release gives each back the
// enabled state and the tooltip it had.
class SendHold {
  public:
    void Hold(const std::vector<QWidget*>& controls, const QString& why);
    void Release();
    bool Holding() const { return m_holding; }

    // The form's buttons that put a request on the line: all of them but
    // 打开/关闭 (the port's own, with their own rule) and CLR (the monitor's).
    static std::vector<QWidget*> FormSenders(QWidget& form);

  private:
    struct Kept {
        QPointer<QWidget> control;
        bool enabled = true;
        QString toolTip;
    };
    std::vector<Kept> m_kept;
    bool m_holding = false;
};

}  // namespace velq
