#include "serial/PortMap.h"

#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#endif

namespace velq {

namespace {

#ifndef _WIN32
std::string DefaultDevice(int port) {
    if (port >= 1 && port <= 32)
        return "/dev/ttyS" + std::to_string(port - 1);
    if (port >= 33 && port <= 64)
        return "/dev/ttyUSB" + std::to_string(port - 33);
    if (port >= 65 && port <= 96)
        return "/dev/ttyACM" + std::to_string(port - 65);
    return {};
}

// Whether a character device is a terminal, told from its numbers by the
// system's list of terminal drivers (major, minor or minor range each), so
// that a device that is none is never opened to find out: opening one may
// do something of its own. Unknown where the system keeps no such list; the
// device is then checked once it is open.
enum class TerminalKind { Terminal, Other, Unknown };

TerminalKind KindOfDevice(dev_t device) {
    std::ifstream drivers("/proc/tty/drivers");
    if (!drivers)
        return TerminalKind::Unknown;
    const unsigned devMajor = major(device);
    const unsigned devMinor = minor(device);
    bool any = false;
    std::string line;
    while (std::getline(drivers, line)) {
        // name, node, major, minors, type: the last three are read from the end.
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() < 4)
            continue;
        const std::string& minors = w[w.size() - 2];
        unsigned maj = 0, lo = 0, hi = 0;
        char dash = 0;
        std::istringstream m(w[w.size() - 3]);
        if (!(m >> maj))
            continue;
        std::istringstream r(minors);
        if (!(r >> lo))
            continue;
        hi = lo;
        if (r >> dash && (dash != '-' || !(r >> hi)))
            continue;
        any = true;
        if (maj == devMajor && devMinor >= lo && devMinor <= hi)
            return TerminalKind::Terminal;
    }
    return any ? TerminalKind::Other : TerminalKind::Unknown;
}
#endif

std::filesystem::path AbsoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return {};
    std::filesystem::path p(value);
    // A relative value is not a usable base for a per-user folder.
    return p.is_absolute() ? p : std::filesystem::path();
}

}  // namespace

PortMap::PortMap() : m_linkFolder(DefaultLinkFolder()) {}

PortMap::PortMap(std::filesystem::path linkFolder) : m_linkFolder(std::move(linkFolder)) {}

std::filesystem::path PortMap::DefaultLinkFolder() {
    std::filesystem::path base = AbsoluteFromEnv("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::filesystem::path home = AbsoluteFromEnv("HOME");
        base = home.empty() ? std::filesystem::path(".config") : home / ".config";
    }
    return LinkFolderIn(base.string());
}

std::string PortMap::LinkFolderIn(const std::string& configHome) {
    return (std::filesystem::path(configHome) / "velq" / "ports").string();
}

std::string PortMap::LinkPath(int port) const {
    return (m_linkFolder / ("COM" + std::to_string(port))).string();
}

#ifdef _WIN32

std::string PortMap::DevicePath(int port) const {
    if (port < kFirstPort || port > kLastPort)
        return {};
    return "COM" + std::to_string(port);
}

std::string PortMap::TerminalDevice(int port) const {
    return DevicePath(port);
}

#else

std::string PortMap::DevicePath(int port) const {
    if (port < kFirstPort || port > kLastPort)
        return {};
    const std::string link = LinkPath(port);
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(link, ec);
    if (!ec && std::filesystem::exists(st))
        return link;
    return DefaultDevice(port);
}

std::string PortMap::TerminalDevice(int port) const {
    const std::string path = DevicePath(port);
    if (path.empty())
        return {};
    // The real device, so that the lock taken on it is the one every other
    // program takes, whatever name led here.
    std::error_code ec;
    const std::filesystem::path device = std::filesystem::canonical(path, ec);
    if (ec)
        return {};
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    if (KindOfDevice(st.st_rdev) == TerminalKind::Other)
        return {};
    return device.string();
}

#endif

}  // namespace velq
