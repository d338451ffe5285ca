#include "serial/AdapterSerials.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace velq {

std::map<int, std::string> AdapterSerials(const PortMap& map) {
    // One scan of the system's ports; each number's device is matched to it
    // by its real path, since the number may be a link.
    std::map<std::string, std::string> byDevice;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString serial = info.serialNumber().trimmed();
        if (serial.isEmpty())
            continue;
        const QString real = QFileInfo(info.systemLocation()).canonicalFilePath();
        byDevice[(real.isEmpty() ? info.systemLocation() : real).toStdString()] =
            serial.toStdString();
    }
    std::map<int, std::string> serials;
    if (byDevice.empty())
        return serials;
    for (int port = PortMap::kFirstPort; port <= PortMap::kLastPort; ++port) {
        const std::string device = map.TerminalDevice(port);
        if (device.empty())
            continue;
        const auto it = byDevice.find(device);
        if (it != byDevice.end())
            serials[port] = it->second;
    }
    return serials;
}

}  // namespace velq
