// The Qt Serial Port backend's wake over a real pseudo-terminal, and the port
// object that waits on it: nothing runs while the line is silent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "serial/Clock.h"
#include "serial/PortMap.h"
#include "serial/QtSerialBackend.h"
#include "serial/QtTimerScheduler.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "tests/support/Pty.h"

using namespace velq;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 7;

// Runs the event loop until done() or ms have passed. Nothing else wakes the
// loop, so a wake the code under test does not get is not made up here.
bool SpinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    while (!done() && t.elapsed() < ms) {
        limit.start(static_cast<int>(ms - t.elapsed()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

class QtSerialNotify : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(pty.Ok());
        const fs::path folder = dir.path().toStdString();
        fs::create_symlink(pty.SlavePath(), folder / ("COM" + std::to_string(kPort)));
        backend = std::make_unique<QtSerialBackend>(PortMap(folder));
    }

    QTemporaryDir dir;
    test::Pty pty;
    std::unique_ptr<QtSerialBackend> backend;
};

}  // namespace

TEST_F(QtSerialNotify, WakesWhenBytesComeAndNotAfterTheClose) {
    ASSERT_EQ(backend->sio_open(kPort), 0);
    int wakes = 0;
    EXPECT_TRUE(backend->sio_notify(kPort, [&] { ++wakes; }));
    EXPECT_FALSE(backend->sio_notify(kPort + 1, [] {}));  // not open

    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(wakes, 0);
    pty.Send({0x01, 0x03, 0x02});
    ASSERT_TRUE(SpinUntil([&] { return wakes > 0; }, 5000));
    std::uint8_t buf[16];
    EXPECT_EQ(backend->sio_read(kPort, buf, sizeof buf), 3);

    backend->sio_close(kPort);
    const int before = wakes;
    pty.Send({0x04});
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(wakes, before);
}

TEST_F(QtSerialNotify, ThePortObjectPollsOnlyFromTheBytesToTheEndOfTheBurst) {
    SteadyClock clock;
    QtTimerScheduler timers;
    Timer timer(timers);
    cComm comm(*backend, clock);
    comm.InitObject(timer);
    int polls = 0;
    timer.Ticked().Attach([&] { ++polls; });
    int announced = 0;
    comm.OnComm().Attach([&] { ++announced; });

    ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), 0);
    EXPECT_FALSE(timer.Enabled());
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(polls, 0);

    pty.Send({0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47});
    ASSERT_TRUE(SpinUntil([&] { return announced == 1; }, 5000));
    EXPECT_EQ(comm.DataLen(), 7);
    // The pick-up, two polls of silence, the one that ends it; a loaded
    // machine may fold late ticks together, down to the pick-up and a poll
    // that already finds the silence over.
    EXPECT_GE(polls, 2);
    EXPECT_LE(polls, 4);
    EXPECT_FALSE(timer.Enabled());
    const int after = polls;
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(polls, after);
    EXPECT_EQ(announced, 1);
    comm.CloseComm();
}

// Bytes that come in the open's first moment, before the event loop has run
// once, wake the port object like any later ones and are read whole.
TEST_F(QtSerialNotify, BytesRightAfterTheOpenAreReadAndAnnounced) {
    SteadyClock clock;
    QtTimerScheduler timers;
    Timer timer(timers);
    cComm comm(*backend, clock);
    comm.InitObject(timer);
    int announced = 0;
    comm.OnComm().Attach([&] { ++announced; });

    ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), 0);
    pty.Send({0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47});
    // Generous: this bounds a wake that never comes, not the speed of one.
    ASSERT_TRUE(SpinUntil([&] { return announced == 1; }, 5000));
    EXPECT_EQ(comm.GetData(), (Bytes{0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}));
    EXPECT_FALSE(timer.Enabled());
    comm.CloseComm();
}
