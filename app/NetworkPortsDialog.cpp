/*
 * Keeps the user's list of network ports: reads and writes it in the settings store, merges it
 * into a port combo box, and lets the user edit it in a dialog. In the dialog, Add and Change take
 * an address from Typed, which parses the field or shows why it cannot. They and Remove alter
 * m_entries and then call Refill, which rebuilds the visible list and, through Selected, brings
 * the fields and buttons into line. List rows and m_entries share their indexes throughout. The
 * dialog does not write to the store itself; SaveNetworkPorts does that.
 */
#include "app/NetworkPortsDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CaptionColours.h"
#include "serial/NetworkPorts.h"

namespace velq {

// Keeps the stored order and drops a repeated address silently. Text that does not parse is
// appended to refused, trimmed, so the caller can tell the user about it. A missing array reads as
// size 0 and gives an empty list.
std::vector<NetworkAddress> LoadNetworkPorts(QSettings& store, QStringList& refused) {
    std::vector<NetworkAddress> entries;
    const int size = store.beginReadArray(QLatin1String(kNetworkPortsGroup));
    // A hand-edited size far past the list's limit reads no further than it.
    const int count = std::clamp(size, 0, static_cast<int>(NetworkPorts::kMaxEntries));
    for (int i = 0; i < count; ++i) {
        store.setArrayIndex(i);
        const QString text = store.value(QStringLiteral("Address")).toString().trimmed();
        const auto parsed = ParseNetworkAddress(text.toStdString());
        if (const auto* a = std::get_if<NetworkAddress>(&parsed)) {
            if (std::find(entries.begin(), entries.end(), *a) == entries.end())
                entries.push_back(*a);
        } else {
            refused << text;
        }
    }
    // Closes the group that beginReadArray opened; without it, later keys read from the same store
    // would be looked up beneath it.
    store.endArray();
    return entries;
}

void SaveNetworkPorts(QSettings& store, const std::vector<NetworkAddress>& entries) {
    // The old array goes first. Writing two entries over five would set the size to 2 but leave
    // the keys of the other three behind.
    store.remove(QLatin1String(kNetworkPortsGroup));
    store.beginWriteArray(QLatin1String(kNetworkPortsGroup), static_cast<int>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        store.setArrayIndex(static_cast<int>(i));
        store.setValue(QStringLiteral("Address"), QString::fromStdString(entries[i].Url()));
    }
    store.endArray();
}

// Tells a network row from other ports by its text alone, so the rows ListNetworkPorts adds must
// parse again here to be found and replaced next time.
bool IsNetworkEntry(const QString& text) {
    return std::holds_alternative<NetworkAddress>(ParseNetworkEntry(text.toStdString()));
}

void ListNetworkPorts(QComboBox& list, const NetworkPorts& ports) {
    // Read before any row is removed, since removal can move the current index to another row.
    const QString selected = list.currentText();
    // Runs from the end so that a removal does not shift the rows still to be visited.
    for (int i = list.count() - 1; i >= 0; --i)
        if (IsNetworkEntry(list.itemText(i)))
            list.removeItem(i);
    for (const NetworkAddress& a : ports.Entries()) {
        list.addItem(QString::fromStdString(a.EntryText()));
        list.setItemData(list.count() - 1, QString::fromStdString(a.Url()), Qt::ToolTipRole);
    }
    // What was chosen stays chosen while it is listed.
    const int again = list.findText(selected);
    // A chosen port that is gone gives way to the first row, or to none in an empty list. Without
    // an earlier choice the index is left alone.
    if (!selected.isEmpty() && again >= 0)
        list.setCurrentIndex(again);
    else if (!selected.isEmpty())
        list.setCurrentIndex(list.count() > 0 ? 0 : -1);
}

NetworkPortsDialog::NetworkPortsDialog(const std::vector<NetworkAddress>& entries, QWidget* parent)
    : QDialog(parent),
      m_entries(entries),
      m_list(new QListWidget(this)),
      m_kind(new QComboBox(this)),
      m_address(new QLineEdit(this)),
      m_add(new QPushButton(tr("添加(&A)"), this)),
      m_change(new QPushButton(tr("修改(&E)"), this)),
      m_remove(new QPushButton(tr("删除(&D)"), this)),
      m_problem(new QLabel(this)) {
    setObjectName(QStringLiteral("NetworkPortsDialog"));
    setWindowTitle(tr("网络端口"));
    m_list->setObjectName(QStringLiteral("NetworkPortList"));
    m_kind->setObjectName(QStringLiteral("NetworkPortKind"));
    m_address->setObjectName(QStringLiteral("NetworkPortAddress"));
    m_add->setObjectName(QStringLiteral("NetworkPortAdd"));
    m_change->setObjectName(QStringLiteral("NetworkPortChange"));
    m_remove->setObjectName(QStringLiteral("NetworkPortRemove"));
    m_problem->setObjectName(QStringLiteral("NetworkPortProblem"));

    // The order of these two rows matters: Typed and Selected take index 1 as Modbus TCP and index
    // 0 as RTU over TCP.
    m_kind->addItem(tr("RTU over TCP (透明传输网关)"));
    m_kind->addItem(tr("Modbus TCP (协议网关)"));
    m_address->setPlaceholderText(QStringLiteral("192.168.1.20:4001, gw.local:502, [::1]:5020"));
    ColourProblem();
    m_problem->setWordWrap(true);

    auto* form = new QFormLayout;
    auto* kindLabel = new QLabel(tr("类型:"), this);
    kindLabel->setObjectName(QStringLiteral("NetworkPortKindLabel"));
    auto* addressLabel = new QLabel(tr("地址:"), this);
    addressLabel->setObjectName(QStringLiteral("NetworkPortAddressLabel"));
    form->addRow(kindLabel, m_kind);
    form->addRow(addressLabel, m_address);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_change);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_problem);
    layout->addWidget(box);
    resize(420, 320);

    m_address->installEventFilter(this);
    connect(m_add, &QPushButton::clicked, this, [this] { Add(); });
    connect(m_change, &QPushButton::clicked, this, [this] { Change(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { Remove(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { Selected(); });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes after the connections and the widgets it fills. An empty list passes -1, which leaves
    // Change and Remove disabled.
    Refill(m_entries.empty() ? -1 : 0);
}

void NetworkPortsDialog::ColourProblem() {
    // Red that reads on the dialog's own window colour, light or dark.
    const QColor red = ReadableOn(QColor(0xc0, 0x00, 0x00), palette().color(QPalette::Window));
    m_problem->setStyleSheet(QStringLiteral("color: %1").arg(red.name()));
}

// The red was worked out against the previous window colour, so a theme switch while the dialog is
// open needs it worked out again.
void NetworkPortsDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ColourProblem();
}

bool NetworkPortsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the address field adds what was typed; it does not close the
    // dialog (and drop the address) through its default button.
    if (watched == m_address && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Add();
            // True ends the key press here, so it does not reach the field or the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<NetworkAddress> NetworkPortsDialog::Typed() {
    const QString text = m_address->text().trimmed();
    // A whole address says its own kind; host:port takes the chosen one.
    const QString url =
        LooksLikeNetworkAddress(text.toStdString())
            ? text
            : (m_kind->currentIndex() == 1 ? QStringLiteral("mbap://") : QStringLiteral("tcp://")) +
                  text;
    const auto parsed = ParseNetworkAddress(url.toStdString());
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        m_problem->setText(tr("地址无效: %1").arg(QString::fromStdString(*why)));
        return std::nullopt;
    }
    m_problem->clear();
    return std::get<NetworkAddress>(parsed);
}

void NetworkPortsDialog::Add() {
    const auto a = Typed();
    if (!a)
        return;
    if (std::find(m_entries.begin(), m_entries.end(), *a) != m_entries.end()) {
        m_problem->setText(tr("已在列表中: %1").arg(QString::fromStdString(a->EntryText())));
        return;
    }
    // The same limit bounds LoadNetworkPorts, so an entry beyond it would be lost at the next
    // load.
    if (m_entries.size() >= NetworkPorts::kMaxEntries) {
        m_problem->setText(tr("最多 %1 个网络端口").arg(NetworkPorts::kMaxEntries));
        return;
    }
    m_entries.push_back(*a);
    Refill(static_cast<int>(m_entries.size()) - 1);
}

void NetworkPortsDialog::Change() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return;
    const auto a = Typed();
    if (!a)
        return;
    const auto same = std::find(m_entries.begin(), m_entries.end(), *a);
    // A match on the row being changed is no duplicate, so an unaltered entry can be applied
    // again.
    if (same != m_entries.end() && same - m_entries.begin() != row) {
        m_problem->setText(tr("已在列表中: %1").arg(QString::fromStdString(a->EntryText())));
        return;
    }
    m_entries[static_cast<std::size_t>(row)] = *a;
    Refill(row);
}

void NetworkPortsDialog::Remove() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return;
    m_entries.erase(m_entries.begin() + row);
    // The next entry moves up into the selection. Removing row 2 of three selects min(2, 1) = 1;
    // removing the only entry gives -1, no selection.
    Refill(std::min(row, static_cast<int>(m_entries.size()) - 1));
}

// Loads the current entry into the fields, replacing anything typed there. With no current row the
// fields stay as they are and only the buttons change.
void NetworkPortsDialog::Selected() {
    const int row = m_list->currentRow();
    const bool any = row >= 0 && row < static_cast<int>(m_entries.size());
    m_change->setEnabled(any);
    m_remove->setEnabled(any);
    if (!any)
        return;
    const NetworkAddress& a = m_entries[static_cast<std::size_t>(row)];
    m_kind->setCurrentIndex(a.kind == NetworkAddress::Kind::ModbusTcp ? 1 : 0);
    m_address->setText(QString::fromStdString(a.HostPort()));
}

void NetworkPortsDialog::Refill(int select) {
    m_list->clear();
    for (const NetworkAddress& a : m_entries)
        m_list->addItem(QString::fromStdString(a.EntryText()));
    m_list->setCurrentRow(select);
    // Called directly because setCurrentRow sends no signal when the row stays the same, such as
    // -1 in a list that had no current row.
    Selected();
}

}  // namespace velq
