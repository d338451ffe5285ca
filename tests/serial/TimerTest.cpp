#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "serial/Timer.h"
#include "testing/VirtualTime.h"

using namespace velq;

TEST(VirtualTimer, TicksEveryIntervalWhileEnabledAndIntervalZeroNeverTicks) {
    VirtualTime vt;
    Timer t(vt);
    int ticks = 0;
    t.Ticked().Attach([&] { ++ticks; });
    t.SetInterval(50);
    vt.Advance(200);
    EXPECT_EQ(ticks, 0);  // disabled
    t.SetEnabled(true);
    vt.Advance(149);
    EXPECT_EQ(ticks, 2);
    vt.Advance(1);
    EXPECT_EQ(ticks, 3);
    t.SetInterval(0);
    vt.Advance(1000);
    EXPECT_EQ(ticks, 3);
}

TEST(VirtualTimer, RestartStartsCountdownAnew) {
    VirtualTime vt;
    Timer t(vt);
    std::vector<std::uint32_t> at;
    t.Ticked().Attach([&] { at.push_back(vt.TickCount()); });
    t.Restart(300);
    vt.Advance(250);
    t.Restart(300);  // pushed out: next tick at 550
    vt.Advance(400);
    EXPECT_EQ(at, (std::vector<std::uint32_t>{550}));
}

TEST(VirtualTimer, ListenersRunInAttachOrderAndMaySwitchOrDestroyTheTimer) {
    VirtualTime vt;
    auto t = std::make_unique<Timer>(vt);
    std::vector<int> order;
    // The first listener switches the timer off; the second still hears the
    // tick and restarts it (the order a scan relies on).
    t->Ticked().Attach([&] {
        order.push_back(1);
        t->SetEnabled(false);
    });
    t->Ticked().Attach([&] {
        order.push_back(2);
        t->Restart(10);
    });
    t->Restart(100);
    vt.Advance(100);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    vt.Advance(10);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));

    // A listener that destroys the timer from inside its tick.
    auto u = std::make_unique<Timer>(vt);
    int later = 0;
    u->Ticked().Attach([&] { u.reset(); });
    u->Ticked().Attach([&] { ++later; });
    u->Restart(5);
    t.reset();
    vt.Advance(20);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(later, 0);
}

TEST(VirtualTime, TickCountWrapsAt32Bits) {
    VirtualTime vt(0xFFFFFFF0u);
    vt.Advance(0x20);
    EXPECT_EQ(vt.TickCount(), 0x10u);
}
