#pragma once

#include <filesystem>
#include <string>

namespace velq {

// Port numbers 1..100 to device names. On Windows port n is "COMn". Elsewhere
// a symbolic link named COMn in the port-link folder names the device (the
// way Wine maps its COM ports), over the defaults COM1-32 = /dev/ttyS0-31,
// COM33-64 = /dev/ttyUSB0-31, COM65-96 = /dev/ttyACM0-31; COM97-100 have no
// default. The folder is read at every look-up, so a link made while the
// program runs counts at the next open.
class PortMap {
  public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 100;

    // The per-user folder: $XDG_CONFIG_HOME/velq/ports, else ~/.config/velq/ports.
    PortMap();
    explicit PortMap(std::filesystem::path linkFolder);

    static std::filesystem::path DefaultLinkFolder();
    // The port-link folder under a settings base such as $XDG_CONFIG_HOME:
    // <configHome>/velq/ports. For tools that give a process its own base.
    static std::string LinkFolderIn(const std::string& configHome);
    const std::filesystem::path& LinkFolder() const { return m_linkFolder; }
    // Where the link for port n goes: COMn in the folder, whether or not it
    // exists yet. The number is not checked, so callers range-check it.
    std::string LinkPath(int port) const;

    // The name port n stands for: its link in the folder when there is one,
    // else its default. Empty for a number outside 1..100 or one with neither.
    std::string DevicePath(int port) const;

    // The device to open for port n: DevicePath with every link followed.
    // Empty when that does not exist, is not a character device, or is a
    // character device that the system's list of terminal drivers does not
    // hold (/dev/zero, /dev/urandom), so a file, a folder, a dangling link
    // or a device that is no terminal is never opened as a port. Where the
    // system keeps no such list, the backend checks the device once open.
    std::string TerminalDevice(int port) const;

  private:
    std::filesystem::path m_linkFolder;
};

}  // namespace velq
