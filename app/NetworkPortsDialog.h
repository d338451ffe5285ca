#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>
#include <vector>

#include "serial/NetworkAddress.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSettings;

namespace velq {

class NetworkPorts;

// velq.conf keeps the network ports in a section of their own, one address
// each ("tcp://10.0.0.5:4001", "mbap://[fe80::1]:502"), in list order.
inline constexpr const char* kNetworkPortsGroup = "NetworkPorts";

// The list as stored; an entry that does not parse is left out and its text
// put in `refused`, so the window can say so.
std::vector<NetworkAddress> LoadNetworkPorts(QSettings& store, QStringList& refused);
void SaveNetworkPorts(QSettings& store, const std::vector<NetworkAddress>& entries);

// The port list's network entries ("TCP host:port", "MBAP host:port") after
// its COM entries: any there are replaced.
void ListNetworkPorts(QComboBox& list, const NetworkPorts& ports);
// Whether a port-list entry is a network port's.
bool IsNetworkEntry(const QString& text);

// 网络端口: adds, edits and removes network ports. An address is checked as
// it is added or changed and refused with its reason; nothing connects here.
class NetworkPortsDialog : public QDialog {
    Q_OBJECT

  public:
    NetworkPortsDialog(const std::vector<NetworkAddress>& entries, QWidget* parent = nullptr);

    const std::vector<NetworkAddress>& Entries() const { return m_entries; }

    // The controls, for tests that fill the dialog in.
    QListWidget& List() { return *m_list; }
    QComboBox& Kind() { return *m_kind; }
    QLineEdit& Address() { return *m_address; }
    QPushButton& AddButton() { return *m_add; }
    QPushButton& ChangeButton() { return *m_change; }
    QPushButton& RemoveButton() { return *m_remove; }
    QLabel& Problem() { return *m_problem; }

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ColourProblem();
    // The address the kind and the text make, or none with the reason shown.
    std::optional<NetworkAddress> Typed();
    void Add();
    void Change();
    void Remove();
    void Selected();
    void Refill(int select);

    std::vector<NetworkAddress> m_entries;
    QListWidget* m_list;
    QComboBox* m_kind;
    QLineEdit* m_address;
    QPushButton* m_add;
    QPushButton* m_change;
    QPushButton* m_remove;
    QLabel* m_problem;
};

}  // namespace velq
