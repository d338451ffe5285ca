// The window over a line that says when bytes come: with the port open and
// nothing happening no timer of the window is armed at all, and a read still
// goes through.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "app/MainMenu.h"
#include "app/StatisticsWindow.h"

#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

TEST(IdleWindow, NothingRunsWhileThePortWaitsAndAReadStillGoesThrough) {
    WindowFixture f;
    f.serial.NotifyArrivals(f.time);
    f.Load({3, 12});
    ASSERT_TRUE(f.OpenPort(12));
    f.Advance(10000);
    EXPECT_EQ(f.serial.ReadCalls(), 0);
    EXPECT_EQ(f.time.NextDueIn(), -1);

    // 读取CH1, answered 20 ms after the request leaves: 0x015C is 34.8.
    f.serial.onWrite = [&](int port, const Bytes&) {
        f.PeerSends(port, {0x01, 0x03, 0x02, 0x01, 0x5C, 0xB9, 0xED}, 20);
    };
    f.ui().Command8->click();
    f.Advance(2000);
    EXPECT_EQ(f.ui().CH1->text(), QStringLiteral("34.8"));
    EXPECT_GT(f.serial.ReadCalls(), 0);
    // Back to waiting: the reply's polls and Timer1 have all stopped.
    const int reads = f.serial.ReadCalls();
    f.Advance(10000);
    EXPECT_EQ(f.serial.ReadCalls(), reads);
    EXPECT_EQ(f.time.NextDueIn(), -1);
}

TEST(IdleWindow, TheStatisticsWindowWakesOnlyWhenACountChanged) {
    WindowFixture f;
    f.serial.NotifyArrivals(f.time);
    f.Load({3, 12});
    ASSERT_TRUE(f.OpenPort(12));
    f.window->Menu().StatisticsAction()->trigger();
    StatisticsWindow* view = f.window->Menu().StatisticsView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    const auto qtTimersArmed = [view] {
        int armed = 0;
        for (const QTimer* t : view->findChildren<QTimer*>())
            armed += t->isActive() ? 1 : 0;
        return armed;
    };
    // Shown, with nothing on the line: nothing is armed, Qt's timers or ours.
    f.Advance(5000);
    EXPECT_EQ(qtTimersArmed(), 0);
    EXPECT_EQ(f.time.NextDueIn(), -1);

    // A read: the table follows within half a second, unasked.
    f.serial.onWrite = [&](int port, const Bytes&) {
        f.PeerSends(port, {0x01, 0x03, 0x02, 0x01, 0x5C, 0xB9, 0xED}, 20);
    };
    f.ui().Slaveaddr->setText(QStringLiteral("1"));
    f.ui().Command8->click();
    f.Advance(1500);
    ASSERT_EQ(view->Table()->rowCount(), 1);
    const int requests =
        static_cast<int>(StatisticsWindow::Headers().indexOf(QStringLiteral("请求")));
    EXPECT_EQ(view->Table()->item(0, requests)->text(), QStringLiteral("1"));
    // And nothing is armed once the counts stand still again.
    f.Advance(5000);
    EXPECT_EQ(qtTimersArmed(), 0);
    EXPECT_EQ(f.time.NextDueIn(), -1);
}

}  // namespace
}  // namespace velq
