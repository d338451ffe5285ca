// velq-sim seen from outside: libmodbus as the master on the pseudo-terminal,
// in real time.
#include <gtest/gtest.h>
#include <modbus.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <memory>

#include "config/SystemSettings.h"
#include "tests/support/SimProcess.h"

namespace velq::test {
namespace {

// Runs the simulator as a child process and talks to it as a Modbus RTU master over its
// pseudo-terminal, in real time. A test starts a SimProcess first, because the terminal path and
// the COM link exist only once it is up, and then opens a Master on one of the two. Reads mostly
// go through ReadHolding, which turns a failure into an empty vector, so the tests look at errno
// straight afterwards to learn the cause. Tests that need several processes, or one per case,
// create their own instead of using the fixture's.
struct ModbusDeleter {
    // unique_ptr calls this only for a non-null context. Closing comes first because modbus_free
    // releases the context that modbus_close still needs.
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Master = std::unique_ptr<modbus_t, ModbusDeleter>;

// Returns null when the context cannot be made or the device cannot be opened. An RTU connect only
// opens and configures the local device and sends no frame, so it succeeds at a speed the module
// does not use. The tests for a silent module depend on that.
Master Connect(const std::string& device, int baud, int stopBits = 1, int station = 1,
               int timeoutMs = 300) {
    Master m(modbus_new_rtu(device.c_str(), baud, 'N', 8, stopBits));
    if (!m)
        return m;
    modbus_set_slave(m.get(), station);
    // libmodbus takes whole seconds and microseconds apart: 300 ms becomes 0 s and 300000 us. The
    // microseconds must stay below 1000000, so timeoutMs has to lie between 1 and 999.
    modbus_set_response_timeout(m.get(), 0, static_cast<std::uint32_t>(timeoutMs) * 1000);
    if (modbus_connect(m.get()) != 0)
        m.reset();
    return m;
}

// The buffer is sized first because libmodbus writes count words straight into it. Any result
// other than count gives an empty vector, never a partial one.
std::vector<std::uint16_t> ReadHolding(modbus_t* m, int address, int count) {
    std::vector<std::uint16_t> v(static_cast<std::size_t>(count));
    if (modbus_read_registers(m, address, count, v.data()) != count)
        return {};
    return v;
}

struct SimTest : ::testing::Test {
    SimProcess sim;

    // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop there.
    void Run(const std::vector<std::string>& args) {
        std::string error;
        ASSERT_TRUE(sim.Start(VELQ_SIM_PATH, args, error)) << error;
    }
};

TEST_F(SimTest, ReadsAndWritesLikeAModule) {
    ASSERT_NO_FATAL_FAILURE(Run({"--com", "7"}));
    // Opened through the COM7 link rather than the terminal path, so the link itself has to work
    // too.
    const Master m = Connect(sim.PortLinkFolder() + "/COM7", 9600);
    ASSERT_TRUE(m) << modbus_strerror(errno);

    const auto channels = ReadHolding(m.get(), 0x0028, 12);
    ASSERT_EQ(channels.size(), 12u) << modbus_strerror(errno) << sim.Log();
    for (std::uint16_t v : channels) {
        // Registers arrive unsigned. The cast makes a negative reading such as 0xFFFF count as -1
        // and fail here, instead of passing as 65535.
        EXPECT_GE(static_cast<std::int16_t>(v), 0);  // within the default limits 0..100.0
        EXPECT_LE(static_cast<std::int16_t>(v), 1000);
    }
    // Six registers from 0x001E, so line[1] is 0x001F and line[5] is 0x0023.
    const auto line = ReadHolding(m.get(), 0x001E, 6);
    ASSERT_EQ(line.size(), 6u) << modbus_strerror(errno);
    EXPECT_EQ(line[0], 1);  // station
    EXPECT_EQ(line[1], 5);  // 9600
    EXPECT_EQ(line[4], 0);  // 1 stop bit
    EXPECT_EQ(line[5], 0);  // no parity

    std::uint16_t raw[12];
    EXPECT_EQ(modbus_read_input_registers(m.get(), 0x0000, 12, raw), 12) << modbus_strerror(errno);

    // A single write and its read back at the third register of a block, so an offset into the
    // block is exercised and not just its start.
    ASSERT_EQ(modbus_write_register(m.get(), 0x003C + 2, 250), 1) << modbus_strerror(errno);
    EXPECT_EQ(ReadHolding(m.get(), 0x003C + 2, 1), std::vector<std::uint16_t>{250});
    // 0xFF88 is -120 as a signed value; it must come back with the same bits.
    ASSERT_EQ(modbus_write_register(m.get(), 0x0050 + 2, 0xFF88), 1) << modbus_strerror(errno);
    EXPECT_EQ(ReadHolding(m.get(), 0x0050 + 2, 1), std::vector<std::uint16_t>{0xFF88});

    // Different values for the two blocks, so a write that landed in the wrong one would show when
    // both are read back.
    const std::vector<std::uint16_t> fast(12, 2), current(12, 0x42);
    ASSERT_EQ(modbus_write_registers(m.get(), 0x0258, 12, fast.data()), 12)
        << modbus_strerror(errno);
    ASSERT_EQ(modbus_write_registers(m.get(), 0x00C8, 12, current.data()), 12)
        << modbus_strerror(errno);
    EXPECT_EQ(ReadHolding(m.get(), 0x0258, 12), fast);
    EXPECT_EQ(ReadHolding(m.get(), 0x00C8, 12), current);
    // 4~20mA now: the Kestra layout reads 0 .. 20000 for 4 .. 20 mA.
    for (std::uint16_t s : ReadHolding(m.get(), 0x0190, 12)) {
        EXPECT_GE(static_cast<std::int16_t>(s), 0);
        EXPECT_LE(static_cast<std::int16_t>(s), 20000);
    }
}

TEST_F(SimTest, ExceptionsReachTheMaster) {
    ASSERT_NO_FATAL_FAILURE(Run({}));
    const Master master = Connect(sim.TerminalPath(), 9600);
    ASSERT_TRUE(master) << modbus_strerror(errno);
    modbus_t* m = master.get();
    // Thirteen words, for the longest read in the table. The rows capture this and the other
    // locals by reference, so these must outlive the table.
    std::uint16_t v[13] = {};
    std::uint8_t bits[1];
    const std::vector<std::uint16_t> ones(13, 1);
    // Each call must fail with the errno libmodbus gives for the exception: EMBXILFUN for code 1,
    // EMBXILADD for 2, EMBXILVAL for 3.
    const struct {
        const char* what;
        std::function<int()> call;
        int expected;
    } rows[] = {
        {"read a hole", [&] { return modbus_read_registers(m, 0x0024, 1, v); }, EMBXILADD},
        {"read past the channels", [&] { return modbus_read_registers(m, 0x0028, 13, v); },
         EMBXILADD},
        {"input register off the map", [&] { return modbus_read_input_registers(m, 0x28, 1, v); },
         EMBXILADD},
        {"write a live value", [&] { return modbus_write_register(m, 0x0028, 1); }, EMBXILADD},
        {"unknown input type", [&] { return modbus_write_register(m, 0x00C8, 0x41); }, EMBXILVAL},
        {"enable above 2", [&] { return modbus_write_register(m, 0x0258, 3); }, EMBXILVAL},
        {"wrong reboot key", [&] { return modbus_write_register(m, 0x0025, 0); }, EMBXILVAL},
        {"block past the channels",
         [&] { return modbus_write_registers(m, 0x0258, 13, ones.data()); }, EMBXILADD},
        {"coils", [&] { return modbus_read_bits(m, 0, 1, bits); }, EMBXILFUN},
    };
    for (const auto& r : rows) {
        // Cleared so that an error left by the row before cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(r.call(), -1) << r.what;
        EXPECT_EQ(errno, r.expected) << r.what << ": " << modbus_strerror(errno);
    }
    // Nothing of it was stored, and the module still answers.
    EXPECT_EQ(ReadHolding(m, 0x00C8, 1), std::vector<std::uint16_t>{0x2A});
    EXPECT_EQ(ReadHolding(m, 0x001E, 1), std::vector<std::uint16_t>{1});
}

TEST_F(SimTest, BusOfStationsWithATwinAtOne) {
    ASSERT_NO_FATAL_FAILURE(Run({"--stations", "1,5,17", "--clash", "5", "--quiet"}));
    const Master master = Connect(sim.TerminalPath(), 9600);
    ASSERT_TRUE(master) << modbus_strerror(errno);
    modbus_t* m = master.get();
    std::vector<std::uint16_t> ids;
    // One master serves the whole bus; only the station it addresses changes between reads.
    for (int station : {1, 17}) {
        modbus_set_slave(m, station);
        const auto line = ReadHolding(m, 0x001E, 6);
        ASSERT_EQ(line.size(), 6u) << station << ": " << modbus_strerror(errno) << sim.Log();
        EXPECT_EQ(line[0], station);
        // Register 0x0021, which must differ between modules. The ASSERT above ends the test on a
        // short read, so ids holds both entries when they are compared.
        ids.push_back(line[3]);
    }
    EXPECT_NE(ids[0], ids[1]);
    // Station 5 answers twice at once: a master sees a damaged reply, never
    // one of the two.
    modbus_set_slave(m, 5);
    errno = 0;
    std::uint16_t v[6];
    EXPECT_EQ(modbus_read_registers(m, 0x001E, 6, v), -1);
    EXPECT_EQ(errno, EMBBADCRC) << modbus_strerror(errno);
    // Nobody lives at 9.
    modbus_flush(m);
    // The flush comes first because bytes left over from the damaged reply could be read as an
    // answer to this request, hiding the timeout.
    modbus_set_slave(m, 9);
    errno = 0;
    EXPECT_EQ(modbus_read_registers(m, 0x001E, 6, v), -1);
    EXPECT_EQ(errno, ETIMEDOUT) << modbus_strerror(errno);
}

TEST_F(SimTest, PortLinkLastsAsLongAsTheModule) {
    // Each signal gets its own process, since the signal ends it.
    for (int signal : {SIGTERM, SIGINT}) {
        SimProcess s;
        std::string error;
        ASSERT_TRUE(s.Start(VELQ_SIM_PATH, {"--com", "12", "--quiet"}, error)) << error;
        const std::string link = s.PortLinkFolder() + "/COM12";
        // readlink adds no terminator. The zeroed buffer and the size less one keep the string
        // terminated.
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), s.TerminalPath());

        // A second module cannot take the same number.
        SimProcess rival(s.ConfigHome());
        // The rival shares the config home and therefore the link folder, which is what makes the
        // two numbers collide.
        EXPECT_FALSE(rival.Start(VELQ_SIM_PATH, {"--com", "12"}, error));
        EXPECT_NE(error.find("COM12 exists"), std::string::npos) << error;

        ASSERT_TRUE(s.Signal(signal));
        const int status = s.WaitExit(2000);
        // True only for a normal exit. A process killed by an unhandled SIGTERM or SIGINT would
        // fail here.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        struct stat st {};
        // lstat looks at the link itself. stat would follow it to the closed terminal and fail
        // even if the link were still there.
        EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind after signal " << signal;
    }
}

TEST_F(SimTest, StaleLinkReplacedWithANotice) {
    // Left by a simulator that was killed: its terminal is gone.
    std::string error;
    SimProcess first;
    // The link is planted before the start, so the simulator finds the number already taken by a
    // dead terminal.
    ASSERT_TRUE(first.LinkPort(12, "/dev/pts/987654", error)) << error;
    ASSERT_TRUE(first.Start(VELQ_SIM_PATH, {"--com", "12", "--quiet"}, error)) << error;
    EXPECT_NE(first.Log().find("/dev/pts/987654 is no longer open"), std::string::npos)
        << first.Log();
    const std::string link = first.PortLinkFolder() + "/COM12";
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), first.TerminalPath());

    // Killed, it leaves its link behind; the next one takes the number again,
    // even when it is given the very terminal number the dead one had.
    ASSERT_TRUE(first.Signal(SIGKILL));
    // Waits until the killed process is gone, so that its terminal is closed before the next one
    // looks at the link.
    first.WaitExit(2000);
    // Same config home, so the link path worked out above is also the second one's.
    SimProcess second(first.ConfigHome());
    if (!second.Start(VELQ_SIM_PATH, {"--com", "12", "--quiet"}, error)) {
        // Terminal numbers are the whole machine's: another program (a test
        // running beside this one) may have been given the dead one's number
        // in between, and may have let it go again by now, so it cannot be
        // looked at afterwards. Then that terminal was in use and refusing,
        // saying why, is right.
        EXPECT_NE(error.find("COM12 exists"), std::string::npos) << error;
        return;
    }
    EXPECT_NE(second.Log().find("is no longer open"), std::string::npos) << second.Log();
    // Without this, a shorter target would keep the tail of the old one: /dev/pts/7 written over
    // /dev/pts/12 would read as /dev/pts/72.
    std::fill(std::begin(target), std::end(target), '\0');
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), second.TerminalPath());
}

TEST_F(SimTest, SilentAtAnotherLineUntilRestartedThere) {
    ASSERT_NO_FATAL_FAILURE(Run({"--boot-ms", "50"}));
    const SystemSettings keys{};
    {
        // Line settings belong to the terminal, not to the descriptor, so the master connected
        // last decides them. The braces close both masters before the next step.
        const Master fast = Connect(sim.TerminalPath(), 19200);
        ASSERT_TRUE(fast);
        EXPECT_TRUE(ReadHolding(fast.get(), 0x001E, 1).empty());
        EXPECT_EQ(errno, ETIMEDOUT);
        const Master twoStop = Connect(sim.TerminalPath(), 9600, 2);
        ASSERT_TRUE(twoStop);
        EXPECT_TRUE(ReadHolding(twoStop.get(), 0x001E, 1).empty());
    }
    {
        const Master m = Connect(sim.TerminalPath(), 9600);
        ASSERT_TRUE(m);
        // 6 is the code for 19200, as 5 is for 9600. The reply still arrives at 9600.
        ASSERT_EQ(modbus_write_register(m.get(), 0x001F, 6), 1) << modbus_strerror(errno);
        // Written, not yet in effect.
        EXPECT_EQ(ReadHolding(m.get(), 0x001F, 1), std::vector<std::uint16_t>{6});
        ASSERT_EQ(modbus_write_register(m.get(), 0x0025, keys.RebootKey), 1)
            << modbus_strerror(errno);
    }
    // Waits for the module's own announcement rather than a fixed time; a master connecting
    // earlier could meet it in the middle of its restart.
    ASSERT_FALSE(sim.WaitForLine("velq-sim: answering at 19200", 10000).empty()) << sim.Log();
    {
        // This read has to finish before the next master connects, because that connect switches
        // the same terminal to 19200.
        const Master slow = Connect(sim.TerminalPath(), 9600);
        ASSERT_TRUE(slow);
        EXPECT_TRUE(ReadHolding(slow.get(), 0x001E, 1).empty());
        const Master fast = Connect(sim.TerminalPath(), 19200);
        ASSERT_TRUE(fast);
        EXPECT_EQ(ReadHolding(fast.get(), 0x001F, 1), std::vector<std::uint16_t>{6});
    }

    // Power cycle, then the reset key at once: back to 9600.
    ASSERT_TRUE(sim.Signal(SIGUSR1));
    ASSERT_FALSE(sim.WaitForLine("velq-sim: answering at 19200", 10000).empty()) << sim.Log();
    {
        const Master fast = Connect(sim.TerminalPath(), 19200);
        ASSERT_TRUE(fast);
        // An answer here also shows that the stored 19200 outlived the power cycle.
        ASSERT_EQ(modbus_write_register(fast.get(), 0x0109, keys.ResetKey), 1)
            << modbus_strerror(errno) << sim.Log();
    }
    EXPECT_FALSE(sim.WaitForLine("velq-sim: answering at 9600 8N1, station 1", 10000).empty());
    const Master slow = Connect(sim.TerminalPath(), 9600);
    ASSERT_TRUE(slow);
    EXPECT_EQ(ReadHolding(slow.get(), 0x001F, 1), std::vector<std::uint16_t>{5});
}

TEST_F(SimTest, FaultsOnRequest) {
    // The 30 ms pause and the 100 ms delay are both below Connect's 300 ms timeout, so those reads
    // must still succeed. The last row checks that a drop setting of 0 loses nothing.
    const struct {
        std::vector<std::string> args;
        int expected;  // errno, 0 for a good read, -1 for any failure
    } rows[] = {
        {{"--exception", "4"}, EMBXSFAIL},
        {{"--bad-crc", "1"}, EMBBADCRC},
        {{"--drop", "1"}, ETIMEDOUT},
        {{"--noise", "1"}, -1},
        {{"--split", "1", "--split-pause", "30"}, 0},
        {{"--late", "1", "--late-ms", "100"}, 0},
        {{"--drop", "0"}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[0]);
        // A new process for each row, so no fault carries over into the next.
        SimProcess s;
        std::string error;
        ASSERT_TRUE(s.Start(VELQ_SIM_PATH, r.args, error)) << error;
        const Master m = Connect(s.TerminalPath(), 9600);
        ASSERT_TRUE(m);
        errno = 0;
        const auto v = ReadHolding(m.get(), 0x001E, 1);
        if (r.expected == 0) {
            EXPECT_EQ(v, std::vector<std::uint16_t>{1}) << modbus_strerror(errno) << s.Log();
        } else {
            EXPECT_TRUE(v.empty());
            // -1 asks only for a failure, whatever errno says.
            if (r.expected > 0) {
                EXPECT_EQ(errno, r.expected) << modbus_strerror(errno);
            }
        }
    }
}

TEST_F(SimTest, VanishesAfterItsTime) {
    ASSERT_NO_FATAL_FAILURE(Run({"--com", "3", "--vanish-after", "300"}));
    const Master m = Connect(sim.PortLinkFolder() + "/COM3", 9600);
    ASSERT_TRUE(m);
    // Proves the module was answering before it went, so the failed read at the end means
    // something.
    EXPECT_EQ(ReadHolding(m.get(), 0x001E, 1), std::vector<std::uint16_t>{1});
    EXPECT_FALSE(sim.WaitForLine("velq-sim: vanished", 10000).empty());
    const int status = sim.WaitExit(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    EXPECT_NE(lstat((sim.PortLinkFolder() + "/COM3").c_str(), &st), 0);
    // The master still holds the terminal open; with the module gone, the read has to fail rather
    // than return old data.
    EXPECT_TRUE(ReadHolding(m.get(), 0x001E, 1).empty());
}

}  // namespace
}  // namespace velq::test
