// ports: the port numbers that are there, and what is behind each.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include "cli/commands/AllCommands.h"
#include "serial/PortFacts.h"
#include "serial/PortMap.h"

namespace velq::cli {

namespace {

// Lists the serial ports found on this machine, without opening a link to a module. Run builds one
// PortMap, asks which port numbers are present, has them described, and prints the result as a
// JSON document or as one line per port. Finding no port is a normal result and exits with success
// in both forms.
class PortsCommand : public Command {
  public:
    const char* Name() const override { return "ports"; }
    const char* Synopsis() const override { return "[--json]"; }
    const char* Summary() const override {
        return "Lists the ports that are there: number, device, adapter and its stable name.";
    }
    const char* Details() const override {
        return "The stable name is the adapter's link under /dev/serial/by-id; link COMn to it\n"
               "in the port-link folder to give the adapter a number of its own.\n";
    }
    bool NeedsPort() const override { return false; }
    int Run(Context& c, const Arguments& a) override;
};

int PortsCommand::Run(Context& c, const Arguments& a) {
    if (!a.Params().isEmpty())
        return Usage(c, QStringLiteral("ports takes no arguments besides its options"));
    const PortMap map;
    // The same map serves both calls, so the numbers and the devices described for them agree.
    const std::vector<PortFacts> facts = DescribePorts(map, PresentPorts(map));
    // Handled before the empty test: programs get an empty list, not a message. Each entry has the
    // same keys, with empty strings for facts that are not known.
    if (c.json) {
        QJsonArray list;
        for (const PortFacts& f : facts)
            list.append(QJsonObject{
                {QStringLiteral("port"), f.port},
                {QStringLiteral("name"), QStringLiteral("COM%1").arg(f.port)},
                {QStringLiteral("device"), QString::fromStdString(f.device)},
                {QStringLiteral("description"), QString::fromStdString(f.description)},
                {QStringLiteral("manufacturer"), QString::fromStdString(f.manufacturer)},
                {QStringLiteral("serialNumber"), QString::fromStdString(f.serialNumber)},
                {QStringLiteral("byId"), QString::fromStdString(f.byIdPath)},
            });
        c.PrintJson(Document("ports", {{QStringLiteral("ports"), list}}));
        return kExitDone;
    }
    if (facts.empty()) {
        c.Say(QCoreApplication::translate("velq-cli", "未发现串口"));
        return kExitDone;
    }
    for (const PortFacts& f : facts) {
        // Padded to six characters, the length of COM100, so the devices line up: COM3 gets two
        // blanks.
        QStringList parts{QStringLiteral("COM%1").arg(f.port).leftJustified(6),
                          QString::fromStdString(f.device)};
        // Unknown facts are skipped, so what follows the device has no fixed column; JSON is the
        // form to parse.
        for (const std::string* s : {&f.description, &f.manufacturer, &f.serialNumber, &f.byIdPath})
            if (!s->empty())
                parts << QString::fromStdString(*s);
        c.Say(parts.join(QStringLiteral("  ")));
    }
    return kExitDone;
}

}  // namespace

std::unique_ptr<Command> MakePortsCommand() {
    return std::make_unique<PortsCommand>();
}

}  // namespace velq::cli
