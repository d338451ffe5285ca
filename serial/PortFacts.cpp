/*
 * Finds which numbered ports are there and what is known of their devices. PresentPorts probes the
 * device behind each number of the map. DescribePorts joins the map, Qt's port list and a folder
 * of links, using the device's resolved path as the common key.
 */
#include "serial/PortFacts.h"

#include <QSerialPortInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#endif
#include <map>
#include <system_error>

namespace velq {

namespace {

// An empty result stands for a path that cannot be resolved, such as a dangling link;
// DescribePorts skips it, so neither of its maps gets an empty key.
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
    // With ec given, a missing folder yields an iterator already at its end, so byId stays empty
    // and the ports just have no byIdPath.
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
        // Both sides are resolved paths, so a port reached through a link such as COM5 still finds
        // its adapter.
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

std::vector<int> PresentPorts(const PortMap& map) {
    std::vector<int> out;
    for (int port = PortMap::kFirstPort; port <= PortMap::kLastPort; ++port) {
        const std::string device = map.TerminalDevice(port);
        if (device.empty())
            continue;
#ifndef _WIN32
        // A serial driver makes nodes for ports without hardware; those do
        // not open. Nothing is read or written, and no lock is taken.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Busy or forbidden still shows that the device is there, so the port is listed; other
            // errors drop it.
            if (errno == EBUSY || errno == EACCES)
                out.push_back(port);
            continue;
        }
        termios tio{};
        // The answer is taken before the descriptor is closed; a node that opens yet gives no
        // terminal settings is left out.
        const bool terminal = ::tcgetattr(fd, &tio) == 0;
        ::close(fd);
        if (!terminal)
            continue;
#endif
        out.push_back(port);
    }
    return out;
}

}  // namespace velq
