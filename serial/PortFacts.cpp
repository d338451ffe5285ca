#include "serial/PortFacts.h"

#include <QSerialPortInfo>
#include <map>
#include <system_error>

namespace velq {

namespace {

std::string Canonical(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

}  // namespace

std::vector<PortFacts> DescribePorts(const PortMap& map, const std::vector<int>& ports,
                                     const std::filesystem::path& byIdFolder) {
    std::map<std::string, QSerialPortInfo> adapters;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string real = Canonical(info.systemLocation().toStdString());
        if (!real.empty())
            adapters.emplace(real, info);
    }
    std::map<std::string, std::string> byId;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(byIdFolder, ec)) {
        const std::string real = Canonical(entry.path());
        // Sorted names, so the same device always gets the same one.
        if (!real.empty() && (!byId.count(real) || entry.path().string() < byId[real]))
            byId[real] = entry.path().string();
    }

    std::vector<PortFacts> out;
    out.reserve(ports.size());
    for (int port : ports) {
        PortFacts f;
        f.port = port;
        f.device = map.TerminalDevice(port);
        if (const auto it = adapters.find(f.device); !f.device.empty() && it != adapters.end()) {
            f.description = it->second.description().trimmed().toStdString();
            f.manufacturer = it->second.manufacturer().trimmed().toStdString();
            f.serialNumber = it->second.serialNumber().trimmed().toStdString();
        }
        if (const auto it = byId.find(f.device); !f.device.empty() && it != byId.end())
            f.byIdPath = it->second;
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace velq
