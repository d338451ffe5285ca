/*
 * Fills a combo box with serial ports and gives the entries tooltips from what is known of their
 * devices. FillPortList asks describePorts once for the whole list and words each answer with
 * PortTooltip.
 */
#include "app/PortList.h"

#include <QComboBox>
#include <QStringList>

#include "app/AppServices.h"

namespace velq {

QString PortTooltip(const PortFacts& facts) {
    QStringList parts;
    for (const std::string* part :
         {&facts.device, &facts.description, &facts.manufacturer, &facts.serialNumber})
        if (!part->empty())
            parts << QString::fromStdString(*part);
    return parts.join(QStringLiteral(" · "));
}

void FillPortList(QComboBox& list, const std::vector<std::int32_t>& ports,
                  const AppServices& services) {
    const std::vector<int> numbers(ports.begin(), ports.end());
    const std::vector<PortFacts> facts =
        services.describePorts ? services.describePorts(numbers) : std::vector<PortFacts>{};
    list.clear();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        list.addItem(QStringLiteral("COM") + QString::number(ports[i]));
        // Facts belong to ports by position, so describePorts must answer in the order asked.
        // Ports beyond a shorter answer get no tooltip.
        if (i < facts.size())
            list.setItemData(static_cast<int>(i), PortTooltip(facts[i]), Qt::ToolTipRole);
    }
}

}  // namespace velq
