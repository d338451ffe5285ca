/*
 * Tests how the ends of Modbus requests are counted per station, turned into reply-time
 * percentiles and condensed into hints. The LineStatisticsTest cases feed hand-made outcomes
 * straight into LineStatistics, with no window or port. The StatisticsWindowTest cases go the
 * whole way: clicks send requests to a scripted module, hand-driven time lets them end, and the
 * results are read back as text from the table and the hints label. Counts add up within a test
 * until the clear button is clicked.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/MainMenu.h"
#include "app/StatisticsWindow.h"
#include "modbus/FrameCodec.h"
#include "modbus/LineStatistics.h"
#include "modbus/RequestCycle.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

using Kind = RequestOutcome::Kind;

RequestOutcome Outcome(Kind kind, ReplyFault fault = ReplyFault::None, std::uint8_t station = 1,
                       std::optional<std::int32_t> ms = std::nullopt, std::uint8_t code = 0) {
    RequestOutcome o;
    o.station = station;
    o.kind = kind;
    o.fault = fault;
    o.replyMs = ms;
    o.exceptionCode = code;
    return o;
}

TEST(LineStatisticsTest, CountsEveryEndPerStation) {
    LineStatistics stats;
    stats.Add(Outcome(Kind::Answered, ReplyFault::None, 1, 12));
    stats.Add(Outcome(Kind::Exception, ReplyFault::None, 1, 15, 0x02));
    stats.Add(Outcome(Kind::Exception, ReplyFault::None, 1, 15, 0x02));
    stats.Add(Outcome(Kind::NoAnswer));
    stats.Add(Outcome(Kind::Rejected, ReplyFault::Crc, 1, 30));  // no reply time for a rejected one
    // Length comes twice so that its slot in the mismatch array, the third, stands out from the
    // others: the expected counts are 1, 1, 2, 1.
    for (ReplyFault f : {ReplyFault::Station, ReplyFault::Function, ReplyFault::Length,
                         ReplyFault::Register, ReplyFault::Length})
        stats.Add(Outcome(Kind::Rejected, f));
    stats.Add(Outcome(Kind::Unfinished));
    stats.Add(Outcome(Kind::SendFailed, ReplyFault::None, 5));
    stats.AddLate(1);

    ASSERT_EQ(stats.Stations().size(), 2u);
    const LineStatistics::Station& s = stats.Stations().at(1);
    EXPECT_EQ(s.requests, 11u);
    EXPECT_EQ(s.answered, 3u);  // exception replies are answers
    EXPECT_EQ(s.noAnswer, 1u);
    EXPECT_EQ(s.crc, 1u);
    EXPECT_EQ(s.mismatch, (std::array<std::uint64_t, 4>{1, 1, 2, 1}));
    EXPECT_EQ(s.unfinished, 1u);
    EXPECT_EQ(s.late, 1u);
    EXPECT_EQ(s.exceptions, (std::map<int, std::uint64_t>{{2, 2}}));
    EXPECT_EQ(s.replyMs.size(), 3u);
    // Each request lands in exactly one of these counts: 3 + 1 + 1 + 5 + 1 + 0 = 11. The late
    // count stays outside the sum, since a late reply belongs to a request already counted, and
    // the two exceptions are already among the answered.
    EXPECT_EQ(s.requests,
              s.answered + s.noAnswer + s.crc + s.Mismatches() + s.unfinished + s.sendFailed);
    EXPECT_EQ(stats.Stations().at(5).sendFailed, 1u);
    EXPECT_EQ(stats.Total().requests, 12u);
    stats.Clear();
    EXPECT_TRUE(stats.Stations().empty());
}

TEST(LineStatisticsTest, ReplyTimePercentilesByNearestRank) {
    LineStatistics stats;
    EXPECT_FALSE(stats.Total().ReplyPercentile(50));
    // 1..200 ms in a shuffled order.
    for (int i = 0; i < 200; ++i)
        stats.Add(Outcome(Kind::Answered, ReplyFault::None, 1, (i * 37) % 200 + 1));
    // 37 and 200 share no factor, so i * 37 % 200 takes each value from 0 to 199 once and the
    // replies are exactly 1 to 200. Rank and value then agree: 99 % of 200 is rank 198.
    const auto& s = stats.Stations().at(1);
    EXPECT_EQ(s.ReplyPercentile(50), 100);
    EXPECT_EQ(s.ReplyPercentile(99), 198);
    EXPECT_EQ(s.ReplyPercentile(100), 200);
    // A handful of replies, where nearest rank parts from rounding, cutting and
    // interpolating: the value itself, the smallest with p % at or below it.
    const struct {
        std::vector<std::int32_t> replies;
        // The rank is p / 100 times the number of replies, rounded up: 51 % of 4 is 2.04, so rank
        // 3, which is 30 ms once sorted. At p = 0 that would be rank 0, and the smallest value is
        // expected instead.
        double p;
        std::int32_t expected;
    } few[] = {
        {{7}, 50, 7},
        {{7}, 99, 7},
        {{40, 10, 30, 20}, 50, 20},  // the lower middle, not 25 or 30
        {{40, 10, 30, 20}, 51, 30},
        {{40, 10, 30, 20}, 25, 10},
        {{40, 10, 30, 20}, 0, 10},
        {{50, 20, 40, 10, 30}, 50, 30},
        {{50, 20, 40, 10, 30}, 99, 50},  // 4.95 is rank 5, not 4
        {{50, 20, 40, 10, 30}, 21, 20},  // 1.05 is rank 2, not 1
    };
    for (const auto& c : few) {
        LineStatistics some;
        for (std::int32_t ms : c.replies)
            some.Add(Outcome(Kind::Answered, ReplyFault::None, 1, ms));
        EXPECT_EQ(some.Stations().at(1).ReplyPercentile(c.p), c.expected)
            << c.replies.size() << " replies, p" << c.p;
    }
    // Only the latest are kept: a soak of days stays in bounds.
    for (std::size_t i = 0; i < LineStatistics::kReplyTimesKept; ++i)
        stats.Add(Outcome(Kind::Answered, ReplyFault::None, 1, 7));
    // As many 7 ms replies as the limit holds have pushed out all the earlier times, so even the
    // 99th percentile is 7.
    EXPECT_EQ(stats.Stations().at(1).replyMs.size(), LineStatistics::kReplyTimesKept);
    EXPECT_EQ(stats.Stations().at(1).ReplyPercentile(99), 7);
}

// Several cases sit on either side of a threshold: nine silent requests give no hint and ten do,
// six CRC errors in ten are most and five are not, one foreign station in twenty is reported and
// one in forty is not. Where silence and late bytes both fit, only Late is expected. Twenty failed
// writes do not help five silent requests to reach ten.
TEST(LineStatisticsTest, HintsOnlyForAPatternOverTenRequests) {
    using Hint = LineStatistics::Hint;
    struct Case {
        const char* name;
        std::vector<std::pair<int, RequestOutcome>> outcomes;  // (times, outcome)
        int late;
        std::vector<Hint> hints;
    };
    const Case cases[] = {
        {"nine silent are too few", {{9, Outcome(Kind::NoAnswer)}}, 0, {}},
        {"ten silent", {{10, Outcome(Kind::NoAnswer)}}, 0, {Hint::AllSilent}},
        {"silent but late bytes", {{10, Outcome(Kind::NoAnswer)}}, 2, {Hint::Late}},
        {"a healthy line", {{100, Outcome(Kind::Answered)}}, 0, {}},
        {"mostly CRC",
         {{6, Outcome(Kind::Rejected, ReplyFault::Crc)}, {4, Outcome(Kind::Answered)}},
         0,
         {Hint::MostlyCrc}},
        {"half CRC is not most",
         {{5, Outcome(Kind::Rejected, ReplyFault::Crc)}, {5, Outcome(Kind::Answered)}},
         0,
         {}},
        {"another station now and then",
         {{1, Outcome(Kind::Rejected, ReplyFault::Station)}, {19, Outcome(Kind::Answered)}},
         0,
         {Hint::OtherStation}},
        {"one in forty is no pattern",
         {{1, Outcome(Kind::Rejected, ReplyFault::Station)}, {39, Outcome(Kind::Answered)}},
         0,
         {}},
        {"late replies",
         {{8, Outcome(Kind::Answered)}, {2, Outcome(Kind::NoAnswer)}},
         1,
         {Hint::Late}},
        {"failed writes are not the line",
         {{20, Outcome(Kind::SendFailed)}, {5, Outcome(Kind::NoAnswer)}},
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineStatistics stats;
        for (const auto& [times, outcome] : c.outcomes)
            for (int i = 0; i < times; ++i)
                stats.Add(outcome);
        for (int i = 0; i < c.late; ++i)
            stats.AddLate(1);
        EXPECT_EQ(stats.Hints(), c.hints);
    }
}

// The statistics of the window's own requests, against the scripted module.
class StatisticsWindowTest : public ::testing::Test {
  protected:
    // The order matters: the module is built on the loaded window, and the action is triggered
    // before the view is fetched. A failed ASSERT here skips the test body, so the tests use view
    // without checking it.
    void SetUp() override {
        f.Load();
        module.emplace(f, 3);
        ASSERT_TRUE(f.OpenPort(3));
        f.ui().Slaveaddr->setText(QStringLiteral("1"));  // station 0 would take any station's reply
        f.window->Menu().StatisticsAction()->trigger();
        view = f.window->Menu().StatisticsView();
        ASSERT_NE(view, nullptr);
    }
    // Each click gets 1500 ms by default, longer than the 1 s time-out, so a request has ended
    // before the next click even when nothing answers. Refresh runs after the last one, so the
    // cells show the whole series.
    void ReadAll(int times, std::uint32_t each = 1500) {
        for (int i = 0; i < times; ++i) {
            f.ui().Command12->click();
            f.Advance(each);
        }
        view->Refresh();
    }
    QString Cell(int row, int column) const {
        const QTableWidgetItem* item = view->Table()->item(row, column);
        return item ? item->text() : QString();
    }
    int Column(const char* header) const {
        // An unknown header gives -1, for which the table has no item, so Cell returns empty text
        // and the comparison fails without a crash.
        return static_cast<int>(StatisticsWindow::Headers().indexOf(QString::fromUtf8(header)));
    }

    WindowFixture f;
    std::optional<ScriptedModule> module;
    StatisticsWindow* view = nullptr;
};

// The counts grow from phase to phase and decide the hints. 4 answers and 10 silences make 14
// requests; 16 CRC errors then are 16 of 30, just over half; 2 foreign replies are 2 of 32, more
// than one in twenty. Changing one ReadAll count shifts the later shares.
TEST_F(StatisticsWindowTest, CountsTheWindowsRequestsAndHintsInWords) {
    ReadAll(4);
    ASSERT_EQ(view->Table()->rowCount(), 1);
    EXPECT_EQ(Cell(0, Column("站号")), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, Column("请求")), QStringLiteral("4"));
    EXPECT_EQ(Cell(0, Column("应答")), QStringLiteral("4"));
    // The module answers 20 ms after the request is on the line; the port
    // object sees the first bytes at its next 50 ms poll.
    const int p50 = Cell(0, Column("应答时间 p50 (ms)")).toInt();
    EXPECT_GE(p50, 20);
    EXPECT_LE(p50, 70);
    EXPECT_TRUE(view->HintsLabel()->text().isEmpty());

    // Silence, then CRC errors, then another station: each shows in its column.
    module->filter = [](const Bytes&, std::optional<Bytes>) { return std::optional<Bytes>(); };
    ReadAll(10);
    EXPECT_EQ(Cell(0, Column("无应答")), QStringLiteral("10"));
    EXPECT_TRUE(view->HintsLabel()->text().isEmpty());  // 4 of 14 answered
    module->filter = [](const Bytes&, std::optional<Bytes> r) {
        r->back() ^= 0xFF;
        return r;
    };
    ReadAll(16);
    EXPECT_EQ(Cell(0, Column("校验错误")), QStringLiteral("16"));
    EXPECT_EQ(view->HintsLabel()->text(),
              QStringLiteral("校验错误多: 线路干扰、缺少终端电阻或波特率不符"));
    module->filter = [](const Bytes&, std::optional<Bytes> r) {
        (*r)[0] = 9;
        // The old CRC is dropped and a new one computed, so the reply passes the CRC check and is
        // turned down for its station.
        return std::optional(WithCRC(Bytes(r->begin(), r->end() - 2)));
    };
    ReadAll(2);
    EXPECT_EQ(Cell(0, Column("应答不符 (站号)")), QStringLiteral("2"));
    EXPECT_TRUE(view->HintsLabel()->text().contains(
        QStringLiteral("有其他站号应答: 总线上可能有重复站号")));

    // 清零, then a line where nothing answers at all.
    view->ClearButton()->click();
    EXPECT_EQ(view->Table()->rowCount(), 0);
    EXPECT_TRUE(view->HintsLabel()->text().isEmpty());
    module->filter = [](const Bytes&, std::optional<Bytes>) { return std::optional<Bytes>(); };
    ReadAll(10);
    EXPECT_EQ(view->HintsLabel()->text(),
              QStringLiteral("无任何应答: 检查波特率、校验位、站地址和 A/B 接线"));
}

TEST_F(StatisticsWindowTest, ExceptionsByCodeAndRepliesThatComeTooLate) {
    // An address off the map: the module's exception 02.
    module->filter = [](const Bytes& req, std::optional<Bytes> r) {
        return std::optional(
            WithCRC(Bytes{req[0], static_cast<std::uint8_t>(req[1] | 0x80), 0x02}));
        (void)r;
    };
    ReadAll(3);
    EXPECT_EQ(Cell(0, Column("应答")), QStringLiteral("3"));
    EXPECT_EQ(Cell(0, Column("异常 (代码: 次数)")), QStringLiteral("02: 3"));

    // Replies 1.2 s after the request, past the 1 s time-out.
    view->ClearButton()->click();
    module->filter = nullptr;
    module->replyDelayMs = 1200;
    // A request times out at 1000 ms and its reply comes at 1200 ms. Running 3000 ms per request
    // lets that reply arrive before the next click, so it counts as late and cannot meet the next
    // request. Late replies also turn the hint from a silent line to a longer time-out.
    ReadAll(10, 3000);
    EXPECT_EQ(Cell(0, Column("无应答")), QStringLiteral("10"));
    EXPECT_EQ(Cell(0, Column("迟到应答")), QStringLiteral("10"));
    EXPECT_EQ(view->HintsLabel()->text(), QStringLiteral("应答常超时: 加大 ReplyTimeoutMs"));
}

}  // namespace
}  // namespace velq
