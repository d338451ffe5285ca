#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>

#include "app/MonitorTail.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

// The lines the box shows, without the empty one after the final CR LF.
QStringList Shown(WindowFixture& f) {
    QStringList lines = f.MonitorLines();
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// What an operator should see: the notice (when lines were dropped) and then
// exactly the last keep lines of everything appended.
QStringList Expected(const QStringList& all, int keep) {
    if (all.size() <= keep)
        return all;
    QStringList out{MonitorTail::Notice(all.size() - keep)};
    out += all.mid(all.size() - keep);
    return out;
}

struct TailCase {
    const char* name;
    int keep;
    int appends;
    int linesPerAppend;  // a frame echo is two lines: "发送: " and the hex text
};

class MonitorTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(MonitorTailTest, KeepsExactlyTheLastLinesAndCountsTheDropped) {
    const TailCase& c = GetParam();
    WindowFixture f;
    f.services.system.MonitorLines = c.keep;
    frmMain& w = f.Load();
    QStringList all = Shown(f);  // the text the box starts with
    for (int i = 0; i < c.appends; ++i) {
        QStringList lines;
        for (int j = 0; j < c.linesPerAppend; ++j)
            lines << QStringLiteral("%1.%2").arg(i).arg(j);
        all += lines;
        w.AddMonitorLine(lines.join(QStringLiteral("\r\n")));
        // Checked after every append: the tail is exact at each step, not
        // only at the end.
        ASSERT_EQ(Shown(f), Expected(all, c.keep)) << "after append " << i;
    }
    EXPECT_TRUE(f.ui().txtMonitor->textCursor().atEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MonitorTailTest,
    ::testing::Values(TailCase{"WithinTheLimit", 20, 8, 1},
                      TailCase{"ReachingTheLimitExactly", 10, 8, 1},  // 2 + 8 lines
                      TailCase{"OneLineOver", 5, 4, 1}, TailCase{"FrameEchoesOfTwoLines", 5, 12, 2},
                      TailCase{"AnAppendLongerThanTheTail", 3, 4, 5},
                      TailCase{"OneLineKept", 1, 6, 2}),
    [](const ::testing::TestParamInfo<TailCase>& i) { return std::string(i.param.name); });

TEST(MonitorTailWindow, ClearingTheBoxStartsTheCountAgain) {
    WindowFixture f;
    f.services.system.MonitorLines = 3;
    frmMain& w = f.Load();
    for (int i = 0; i < 6; ++i)
        w.AddMonitorLine(QStringLiteral("a%1").arg(i));
    EXPECT_EQ(Shown(f), (QStringList{MonitorTail::Notice(5), "a3", "a4", "a5"}));

    f.ui().Command23->click();
    w.AddMonitorLine(QStringLiteral("b0"));  // follows the space CLR leaves
    w.AddMonitorLine(QStringLiteral("b1"));
    w.AddMonitorLine(QStringLiteral("b2"));
    EXPECT_EQ(Shown(f), (QStringList{" b0", "b1", "b2"}));
    w.AddMonitorLine(QStringLiteral("b3"));
    EXPECT_EQ(Shown(f), (QStringList{MonitorTail::Notice(1), "b1", "b2", "b3"}));
}

TEST(MonitorTailWindow, TheDefaultKeepsFiftyThousandLines) {
    WindowFixture f;
    frmMain& w = f.Load();
    ASSERT_EQ(f.services.system.MonitorLines, 50000);
    for (int i = 0; i < 50000; ++i)
        w.AddMonitorLine(QStringLiteral("%1").arg(i));
    // The two lines the box starts with are the first to go.
    const QStringList lines = Shown(f);
    ASSERT_EQ(lines.size(), 50001);
    EXPECT_EQ(lines.front(), MonitorTail::Notice(2));
    EXPECT_EQ(lines[1], QStringLiteral("0"));
    EXPECT_EQ(lines.back(), QStringLiteral("49999"));
    EXPECT_EQ(MonitorTail::Notice(2), QStringLiteral("… 之前的记录已省略 2 行"));
}

}  // namespace
}  // namespace velq
