/*
 * Checks how a COM number leads to a device: through a link named after it in a folder, or else
 * through a default for its range. DevicePath gives the path chosen, fit or not, while
 * TerminalDevice follows it and gives an empty string unless a terminal is at the end.
 * Pseudo-terminals stand in for serial devices, and the fixture holds the links in a temporary
 * folder. The remaining tests cover where the link folder lies and how DescribePorts adds by-id
 * names.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "serial/PortFacts.h"
#include "serial/PortMap.h"
#include "tests/support/Pty.h"

using namespace velq;
namespace fs = std::filesystem;

namespace {

// Each test starts with an empty link folder of its own. No TearDown is needed, since
// QTemporaryDir removes the folder and the links in it when the fixture is destroyed.
class PortMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        folder = fs::path(m_tmp.path().toStdString()) / "ports";
        fs::create_directories(folder);
    }
    // The target is stored as given and need not exist, which the dangling links rely on. A
    // relative target counts from the link's folder, not from the working directory. Linking the
    // same port twice throws.
    void Link(int port, const fs::path& target) {
        fs::create_symlink(target, folder / ("COM" + std::to_string(port)));
    }

    QTemporaryDir m_tmp;
    fs::path folder;
};

}  // namespace

TEST_F(PortMapTest, DefaultsCoverTtySUsbAndAcmAndNothingElse) {
    const PortMap map(folder);
    // Each range covers 32 numbers and counts its devices from 0, so port 40 is 40 - 33 = 7,
    // /dev/ttyUSB7. The cases sit on both edges of each range; 97 to 100 have no default, and
    // neither do numbers outside 1 to 100.
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyS0"},
        {32, "/dev/ttyS31"},
        {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"},
        {65, "/dev/ttyACM0"},
        {96, "/dev/ttyACM31"},
        {97, ""},
        {100, ""},
        {0, ""},
        {101, ""},
        {-1, ""},
    };
    for (const auto& [port, device] : cases)
        EXPECT_EQ(map.DevicePath(port), device) << port;
    // A folder that does not exist leaves the defaults alone.
    EXPECT_EQ(PortMap(folder / "missing").DevicePath(40), "/dev/ttyUSB7");
}

TEST_F(PortMapTest, LinkOverridesTheDefaultAndLeadsToTheDeviceItself) {
    test::Pty pty;
    ASSERT_TRUE(pty.Ok());
    Link(5, pty.SlavePath());
    Link(98, pty.SlavePath());  // numbers without a default can be given one
    Link(12, fs::relative(pty.SlavePath(), folder));
    const PortMap map(folder);
    // DevicePath returns the link unresolved; TerminalDevice is what follows it to the
    // pseudo-terminal.
    EXPECT_EQ(map.DevicePath(5), (folder / "COM5").string());
    EXPECT_EQ(map.TerminalDevice(5), pty.SlavePath());
    EXPECT_EQ(map.TerminalDevice(98), pty.SlavePath());
    EXPECT_EQ(map.TerminalDevice(12), pty.SlavePath());  // relative to the folder
    EXPECT_EQ(map.DevicePath(6), "/dev/ttyS5");          // others keep their default
    // Made after the map: seen at the next look-up.
    Link(99, pty.SlavePath());
    EXPECT_EQ(map.TerminalDevice(99), pty.SlavePath());
}

TEST_F(PortMapTest, PathThatIsNotATerminalDeviceIsRefused) {
    const fs::path file = folder.parent_path() / "plain.txt";
    std::ofstream(file) << "not a port";
    fs::create_directories(folder.parent_path() / "dir");
    Link(1, file);
    Link(2, folder.parent_path() / "dir");
    Link(3, folder.parent_path() / "gone");  // dangling: no fall-back to /dev/ttyS2
    std::ofstream(folder / "COM4") << "a file named like a link";
    // Character devices, but no terminals.
    Link(5, "/dev/null");
    Link(6, "/dev/zero");
    Link(7, "/dev/urandom");
    const PortMap map(folder);
    // A bad link still hides the default: DevicePath names the entry in the folder, and only
    // TerminalDevice turns it down. For port 3 this means a missing device is not silently
    // replaced by another one.
    for (int port : {1, 2, 3, 4, 5, 6, 7}) {
        EXPECT_FALSE(map.DevicePath(port).empty()) << port;
        EXPECT_EQ(map.TerminalDevice(port), "") << port;
    }
    // With neither a link nor a default there is no path to follow, and the answer is the same
    // empty string.
    EXPECT_EQ(map.TerminalDevice(97), "");
}

TEST(PortMapFolder, FollowsXdgConfigHomeElseHome) {
    {
        test::ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/velq-xdg");
        EXPECT_EQ(PortMap::DefaultLinkFolder(), fs::path("/tmp/velq-xdg/velq/ports"));
        EXPECT_EQ(PortMap().LinkFolder(), fs::path("/tmp/velq-xdg/velq/ports"));
    }
    test::ScopedEnv home("HOME", "/home/op");
    // Unset, empty and relative values all fall back to .config under HOME. The cast gives the
    // braced list one element type; a bare nullptr beside string literals would not compile.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        test::ScopedEnv x("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(PortMap::DefaultLinkFolder(), fs::path("/home/op/.config/velq/ports"))
            << (xdg ? xdg : "(unset)");
    }
}

TEST(PortMapFolder, LinksUnderAGivenSettingsBase) {
    const std::pair<const char*, const char*> bases[] = {
        {"/tmp/h", "/tmp/h/velq/ports"},
        {"/tmp/h/", "/tmp/h/velq/ports"},  // no doubled separator
        {"/with space/h", "/with space/h/velq/ports"},
    };
    for (const auto& [base, folder] : bases)
        EXPECT_EQ(PortMap::LinkFolderIn(base), folder) << base;

    // No link is made here: LinkPath puts the name together from the folder and the unpadded
    // number.
    const PortMap map(PortMap::LinkFolderIn("/tmp/h"));
    const std::pair<int, const char*> links[] = {
        {1, "/tmp/h/velq/ports/COM1"},
        {12, "/tmp/h/velq/ports/COM12"},
        {100, "/tmp/h/velq/ports/COM100"},
    };
    for (const auto& [port, link] : links)
        EXPECT_EQ(map.LinkPath(port), link) << port;
}

TEST_F(PortMapTest, FactsNameTheDeviceAndItsStableByIdName) {
    test::Pty adapter, other;
    ASSERT_TRUE(adapter.Ok());
    ASSERT_TRUE(other.Ok());
    const fs::path byId = fs::path(m_tmp.path().toStdString()) / "by-id";
    fs::create_directories(byId);
    // Two names for one device: the first in order is the one given.
    fs::create_symlink(adapter.SlavePath(), byId / "usb-FTDI_FT232R_USB_UART_A10K5R3L-if00-port0");
    fs::create_symlink(adapter.SlavePath(), byId / "usb-zz-second-name");
    // A by-id entry that leads nowhere must be passed over without spoiling the search for the
    // others.
    fs::create_symlink(fs::path(m_tmp.path().toStdString()) / "gone", byId / "usb-dangling");
    Link(40, adapter.SlavePath());
    Link(41, other.SlavePath());
    Link(42, fs::path(m_tmp.path().toStdString()) / "gone");

    const PortMap map(folder);
    // The three ports differ in what can be found: 40 has a device with by-id names, 41 a device
    // without one, 42 no device at all. They are asked for out of number order to show that the
    // facts keep the order of the request.
    const auto facts = DescribePorts(map, {41, 40, 42}, byId);
    ASSERT_EQ(facts.size(), 3u);
    EXPECT_EQ(facts[0].port, 41);
    EXPECT_EQ(facts[0].device, fs::canonical(other.SlavePath()).string());
    EXPECT_TRUE(facts[0].byIdPath.empty());
    EXPECT_EQ(facts[1].device, fs::canonical(adapter.SlavePath()).string());
    // The by-id link itself is returned, not the device it leads to. It comes before
    // usb-zz-second-name because 'F' sorts before 'z'.
    EXPECT_EQ(facts[1].byIdPath, (byId / "usb-FTDI_FT232R_USB_UART_A10K5R3L-if00-port0").string());
    EXPECT_TRUE(facts[2].device.empty());
    EXPECT_TRUE(facts[2].byIdPath.empty());
    // A folder that is not there gives no by-id names, and no failure.
    EXPECT_TRUE(DescribePorts(map, {40}, byId / "missing").at(0).byIdPath.empty());
}
