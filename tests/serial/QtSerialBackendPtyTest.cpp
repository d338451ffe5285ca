// The Qt Serial Port backend over real pseudo-terminals, reached through the
// port-link folder the way an operator sets one up. These tests run the Qt
// event loop in real time, each for well under a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "serial/Clock.h"
#include "serial/Global.h"
#include "serial/QtSerialBackend.h"
#include "serial/QtTimerScheduler.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "tests/support/Pty.h"

using namespace velq;
namespace fs = std::filesystem;

namespace {

// Runs the event loop until done() or ms have passed.
bool SpinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer wake;  // so that waiting for events never waits past the limit
    wake.start(5);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void SpinFor(int ms) {
    SpinUntil([] { return false; }, ms);
}

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

using Ms = std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

class QtSerialPty : public ::testing::Test {
  protected:
    static constexpr int kPort = 7;

    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(pty.Ok());
        ports = fs::path(m_tmp.path().toStdString()) / "velq" / "ports";
        fs::create_directories(ports);
        Link(kPort, pty.SlavePath());
        m_env.emplace("XDG_CONFIG_HOME", m_tmp.path().toLocal8Bit().constData());
        backend = std::make_unique<QtSerialBackend>();  // as the program makes it
        comm = std::make_unique<cComm>(*backend, clock);
        comm->InitObject(timer);
        comm->OnComm().Attach([this] { onCommAt.push_back(Steady::now()); });
    }
    void TearDown() override {
        comm.reset();
        backend.reset();
    }
    void Link(int port, const fs::path& target) {
        fs::create_symlink(target, ports / ("COM" + std::to_string(port)));
    }

    QTemporaryDir m_tmp;
    test::Pty pty;
    fs::path ports;
    std::optional<test::ScopedEnv> m_env;
    SteadyClock clock;
    QtTimerScheduler timers;
    Timer timer{timers};
    std::unique_ptr<QtSerialBackend> backend;
    std::unique_ptr<cComm> comm;
    std::vector<Steady::time_point> onCommAt;
};

}  // namespace

TEST_F(QtSerialPty, FrameGoesOutAndEachBurstIsAnnouncedOnceAfterTheSilence) {
    EXPECT_EQ(backend->Map().LinkFolder(), ports);
    std::vector<std::int32_t> list;
    const int count = comm->GetComPortList(list);
    EXPECT_NE(std::find(list.begin(), list.begin() + count, kPort), list.begin() + count);
    EXPECT_FALSE(backend->IsOpen(kPort));  // the probe closed it again

    ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
    EXPECT_EQ(backend->sio_getbaud(kPort), 9600);
    const Bytes frame = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    comm->SendData(frame);
    EXPECT_EQ(pty.Receive(5000), frame);

    // The reply comes in two pieces, closer together than the gap.
    const Bytes first = {0x01, 0x03, 0x02}, rest = {0x00, 0x05, 0x78, 0x47};
    pty.Send(first);
    SpinFor(30);
    pty.Send(rest);
    const auto lastByte = Steady::now();
    ASSERT_TRUE(SpinUntil([&] { return !onCommAt.empty(); }, 5000));
    EXPECT_GT(onCommAt[0] - lastByte, Ms(100));
    EXPECT_EQ(comm->DataLen(), 7);
    SpinFor(250);
    EXPECT_EQ(onCommAt.size(), 1u);

    // A second reply before the bytes are taken: announced too, and joined.
    const Bytes second = {0x01, 0x06, 0x00, 0x10};
    pty.Send(second);
    ASSERT_TRUE(SpinUntil([&] { return onCommAt.size() == 2; }, 5000));
    Bytes all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(comm->GetData(), all);

    comm->CloseComm();
    EXPECT_FALSE(backend->IsOpen(kPort));
}

TEST_F(QtSerialPty, EveryTableRateOpensAndAPseudoTerminalKeepsNoParity) {
    // A pseudo-terminal has no modem lines: DTR and RTS count as applied.
    InitSerialTables();
    for (const auto& row : BaudTable()) {
        const int rate = std::stoi(row.name);
        ASSERT_EQ(comm->OpenComm(kPort, rate, 1, 0), 0) << rate;
        EXPECT_EQ(backend->sio_getbaud(kPort), rate);
        EXPECT_EQ(backend->sio_DTR(kPort, 0), 0);
        EXPECT_EQ(backend->sio_RTS(kPort, 0), 0);
        comm->CloseComm();
    }
    // The device cannot keep parity; the open says so and leaves the port free.
    for (const int parity : {1, 2}) {
        EXPECT_EQ(comm->OpenComm(kPort, 9600, 0, parity), 1) << parity;
        EXPECT_FALSE(backend->IsOpen(kPort));
    }
    EXPECT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
}

TEST_F(QtSerialPty, HeldPortsAndPathsThatAreNotTerminalsDoNotOpen) {
    const fs::path file = fs::path(m_tmp.path().toStdString()) / "notes.txt";
    std::ofstream(file) << "keep";
    Link(8, "/dev/null");  // a character device, but no terminal
    Link(9, file);
    Link(10, fs::path(m_tmp.path().toStdString()) / "gone");
    QSerialPort other;  // another program has the port
    other.setPortName(QString::fromStdString(pty.SlavePath()));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));

    const std::pair<int, int> cases[] = {
        {kPort, PComm::kPortBusy}, {8, PComm::kNoSuchPort},  {9, PComm::kNoSuchPort},
        {10, PComm::kNoSuchPort},  {97, PComm::kNoSuchPort},
    };
    for (const auto& [port, result] : cases) {
        EXPECT_EQ(backend->sio_open(port), result) << port;
        EXPECT_FALSE(backend->IsOpen(port)) << port;
    }
    std::vector<std::int32_t> list;
    const int count = comm->GetComPortList(list);
    for (const int port : {kPort, 8, 9, 10})
        EXPECT_EQ(std::find(list.begin(), list.begin() + count, port), list.begin() + count);
    EXPECT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 1);
    EXPECT_EQ(comm->OpenFailure(), cComm::OpenFault::PortBusy);
    EXPECT_EQ(comm->OpenComm(9, 9600, 0, 0), 1);
    EXPECT_EQ(comm->OpenFailure(), cComm::OpenFault::NoSuchPort);
    EXPECT_EQ(comm->PermissionRefusals(), 0);
    EXPECT_EQ(fs::file_size(file), 4u);

    other.close();
    EXPECT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
}

TEST_F(QtSerialPty, ACharacterDeviceThatIsNoTerminalIsNeverOpened) {
    // The system's own: refused, whatever opening them would do.
    const std::pair<int, const char*> devices[] = {{8, "/dev/zero"}, {11, "/dev/urandom"}};
    for (const auto& [port, device] : devices) {
        Link(port, device);
        EXPECT_EQ(backend->sio_open(port), PComm::kNoSuchPort) << device;
        EXPECT_FALSE(backend->IsOpen(port)) << device;
    }
    // Never opened, not even to look: a node of our own for /dev/zero, watched
    // for opens. Making a device node takes privileges a test may not have.
    const fs::path node = fs::path(m_tmp.path().toStdString()) / "zero";
    if (::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0)
        GTEST_SKIP() << "no device node of our own (mknod not permitted)";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, node.c_str(), IN_OPEN), 0);
    const auto opens = [watch] {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = ::read(watch, buf, sizeof buf)) > 0;)
            n += static_cast<int>(got / static_cast<ssize_t>(sizeof(inotify_event)));
        return n;
    };
    // The watch sees an open where devices open at all.
    const int probe = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
        ::close(watch);
        GTEST_SKIP() << "devices do not open in the temporary folder";
    }
    ::close(probe);
    ASSERT_EQ(opens(), 1);
    Link(12, node);
    EXPECT_EQ(backend->sio_open(12), PComm::kNoSuchPort);
    std::vector<std::int32_t> list;
    const int count = comm->GetComPortList(list);
    EXPECT_EQ(std::find(list.begin(), list.begin() + count, 12), list.begin() + count);
    EXPECT_EQ(comm->OpenComm(12, 9600, 0, 0), 1);
    EXPECT_EQ(comm->OpenFailure(), cComm::OpenFault::NoSuchPort);
    EXPECT_EQ(opens(), 0) << "the device was opened";
    ::close(watch);
    // A terminal still opens.
    EXPECT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
}

TEST_F(QtSerialPty, ReadsNeverWaitAndWritesWaitAtMostTheTimeOut) {
    ASSERT_EQ(backend->sio_open(kPort), 0);
    ASSERT_EQ(backend->sio_ioctl(kPort, 12, PComm::kDataBits8), 0);
    std::uint8_t buf[1024];
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(backend->sio_read(kPort, buf, sizeof buf), 0);
    // A read that waited for bytes would wait here until they come, and none
    // do; the margin is for a loaded scheduler.
    EXPECT_LT(t.elapsed(), 250);

    // What arrived is read without help from the event loop.
    pty.Send({0x10, 0x20, 0x30});
    int n = 0;
    for (t.restart(); n == 0 && t.elapsed() < 5000; QThread::msleep(1))
        n = backend->sio_read(kPort, buf, sizeof buf);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x10, 0x20, 0x30}));

    // Even a time-out of 0 hands a frame to the device.
    const Bytes frame = {0x01, 0x06, 0x00, 0x01, 0x00, 0x03};
    backend->sio_SetWriteTimeouts(kPort, 0);
    EXPECT_EQ(backend->sio_write(kPort, frame.data(), static_cast<int>(frame.size())), 6);
    EXPECT_EQ(pty.Receive(5000), frame);

    // Nobody reads the far side: the write gives up after its time-out, and
    // what did not go out is dropped rather than sent later.
    backend->sio_SetWriteTimeouts(kPort, 100);
    const Bytes flood(1 << 20, 0x55);
    t.restart();
    const int written = backend->sio_write(kPort, flood.data(), static_cast<int>(flood.size()));
    const qint64 took = t.elapsed();
    EXPECT_GE(took, 90);
    EXPECT_LT(took, 2000);  // a write that never gave up would not return at all
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(flood.size()));
    std::size_t received = 0;
    for (int i = 0; i < 6; ++i) {
        SpinFor(20);
        received += pty.Receive(0).size();
    }
    EXPECT_LE(received, static_cast<std::size_t>(written));
    EXPECT_EQ(backend->sio_close(kPort), 0);
}

TEST_F(QtSerialPty, UnpluggedDeviceIsLetGoAndNothingSpins) {
    // A device that goes away mid-session, and one that goes straight after
    // the open: the kernel reports the two differently.
    for (const bool afterAReply : {true, false}) {
        SCOPED_TRACE(afterAReply ? "after a reply" : "straight after the open");
        test::Pty device;
        ASSERT_TRUE(device.Ok());
        fs::remove(ports / "COM7");
        Link(kPort, device.SlavePath());
        onCommAt.clear();
        int lost = 0;
        const auto lostId = comm->OnPortLost().Attach([&] { ++lost; });
        ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
        if (afterAReply) {
            device.Send({0x01, 0x02});
            ASSERT_TRUE(SpinUntil([&] { return comm->DataLen() == 2; }, 5000));
        }
        device.Hangup();
        ASSERT_TRUE(SpinUntil([&] { return backend->IsReleased(kPort); }, 5000));

        // Nothing spins; a reply from before still gets its OnComm.
        const double cpu = CpuSeconds();
        SpinFor(300);
        EXPECT_LT(CpuSeconds() - cpu, 0.15);
        EXPECT_EQ(onCommAt.size(), afterAReply ? 1u : 0u);

        // The port object said so once. Until the owner closes it the port
        // stays open: reads and writes say the device has gone, at once.
        EXPECT_EQ(lost, 1);
        EXPECT_TRUE(comm->PortOpen());
        std::uint8_t buf[16];
        EXPECT_EQ(backend->sio_read(kPort, buf, sizeof buf), PComm::kDeviceGone);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(comm->SendData({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
        // Far below the 512 ms a write waits for a device that takes nothing.
        EXPECT_LT(t.elapsed(), 250);
        EXPECT_EQ(lost, 1);
        comm->CloseComm();
        EXPECT_FALSE(backend->IsOpen(kPort));
        // The device is gone, unless another program's pseudo-terminal has
        // taken its number meanwhile (tests run side by side).
        if (!fs::exists(device.SlavePath())) {
            const int reopened = comm->OpenComm(kPort, 9600, 0, 0);
            if (reopened == 1)
                EXPECT_EQ(comm->OpenFailure(), cComm::OpenFault::NoSuchPort);
            else
                EXPECT_TRUE(fs::exists(device.SlavePath())) << "opened a device that is gone";
            comm->CloseComm();
        }
        comm->GetData();
        comm->OnPortLost().Detach(lostId);
    }
}

TEST_F(QtSerialPty, SecondReaderOnTheLineIsNoUnplug) {
    // Another program polls the same terminal and often takes the bytes we
    // were told of: our read then finds nothing on a device that is fine.
    int lost = 0;
    comm->OnPortLost().Attach([&] { ++lost; });
    ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> stolen{0};
    std::thread other([&] {
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return;
        std::uint8_t buf[256];
        while (!stop) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 5) > 0) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0)
                    stolen += static_cast<int>(n);
            }
        }
        ::close(fd);
    });
    const Bytes burst = {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47};
    QElapsedTimer t;
    for (t.start(); t.elapsed() < 1500 && lost == 0;) {
        pty.Send(burst);
        SpinFor(4);
    }
    stop = true;
    other.join();
    EXPECT_GT(stolen, 0) << "the second reader never got a byte: the test proves nothing";
    EXPECT_EQ(lost, 0);
    EXPECT_FALSE(backend->IsReleased(kPort));

    // The line still works for us alone.
    SpinFor(150);
    comm->GetData();
    pty.Send(burst);
    ASSERT_TRUE(SpinUntil([&] { return comm->DataLen() == 7; }, 5000));
    EXPECT_EQ(comm->GetData(), burst);
    // And a real hang-up is still seen.
    pty.Hangup();
    EXPECT_TRUE(SpinUntil([&] { return lost == 1; }, 5000));
    EXPECT_TRUE(backend->IsReleased(kPort));
}

// A write that does not wait: SendDataQueued returns before the bytes have
// gone, and its end comes once from the event loop with OnSend before it; a
// close before the end drops it without a word.
TEST_F(QtSerialPty, AQueuedWriteEndsLaterOnceAndNotAfterAClose) {
    ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
    const Bytes frame = {0x01, 0x03, 0x00, 0x28, 0x00, 0x0C, 0x44, 0x07};
    std::vector<std::string> heard;
    comm->OnSend().Attach([&](const Bytes&) { heard.push_back("sent"); });
    comm->SendDataQueued(frame,
                         [&](bool written) { heard.push_back(written ? "written" : "failed"); });
    EXPECT_TRUE(heard.empty());  // nothing waited for the device
    ASSERT_TRUE(SpinUntil([&] { return !heard.empty(); }, 5000));
    SpinFor(50);
    EXPECT_EQ(heard, (std::vector<std::string>{"sent", "written"}));
    EXPECT_EQ(pty.Receive(5000), frame);

    heard.clear();
    comm->SendDataQueued(frame, [&](bool) { heard.push_back("ended"); });
    comm->CloseComm();
    SpinFor(200);
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
    SpinFor(100);
    EXPECT_TRUE(heard.empty());
}

// Before a send everything the device holds goes, not only what the event loop
// has delivered: a frame written to the line and never read by anyone is
// handed to the discard, and nothing of it is left to be taken for an answer.
TEST_F(QtSerialPty, DiscardingInputTakesWhatTheDeviceHoldsUnread) {
    ASSERT_EQ(comm->OpenComm(kPort, 9600, 0, 0), 0);
    const Bytes stale = {0x01, 0x03, 0x02, 0x00, 0x11, 0x78, 0x48};
    pty.Send(stale);
    // No event loop runs: the bytes stay in the device until read. The pty
    // passes them on in its own time, so the discard is tried until they are there.
    Bytes dropped;
    const auto until = Steady::now() + std::chrono::seconds(10);
    while (dropped.size() < stale.size() && Steady::now() < until) {
        const Bytes got = comm->DiscardInput();
        dropped.insert(dropped.end(), got.begin(), got.end());
        if (dropped.size() < stale.size())
            std::this_thread::sleep_for(Ms(2));
    }
    EXPECT_EQ(dropped, stale);
    SpinFor(250);
    EXPECT_EQ(comm->DataLen(), 0);
    EXPECT_TRUE(onCommAt.empty());
    comm->CloseComm();
}
