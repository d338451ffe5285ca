/*
 * Checks which Modbus replies become trend rows, how a row is kept, exported and drawn, and that
 * the main window feeds the same history. The first tests hand request and reply pairs straight to
 * a TrendHistory; the window tests add rows to a history that a TrendWindow was built on and then
 * look at its runs, view end, hover text and export. The last test clicks the main window's
 * buttons against a scripted module whose replies it can damage. Rows hold a time in ms, channel
 * bit masks and values in tenths, and the reply helpers append a matching CRC.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>

#include "app/MainMenu.h"
#include "app/TrendHistory.h"
#include "app/TrendWindow.h"
#include "modbus/FrameCodec.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

// Addresses station 1 and carries no values to write, so it serves for reads only; the write echo
// case spells out its own request.
ModbusRequest Read(std::uint16_t address, std::uint16_t count, std::uint8_t function = 0x03) {
    return {1, function, address, count, {}};
}

// A function 03 reply carrying these register values.
Bytes ReplyOf(std::initializer_list<std::uint16_t> words, std::uint8_t station = 1) {
    // The third byte counts data bytes, two per register, and the registers follow high byte
    // first: {0x0159} becomes 01 03 02 01 59 and the CRC.
    Bytes frame{station, 0x03, static_cast<std::uint8_t>(2 * words.size())};
    for (std::uint16_t w : words) {
        frame.push_back(static_cast<std::uint8_t>(w >> 8));
        frame.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return WithCRC(frame);
}

// Twelve consecutive register values starting at first, 24 data bytes, as the answer to a read of
// all channels.
Bytes Twelve(std::uint16_t first) {
    Bytes frame{1, 0x03, 24};
    for (int k = 0; k < 12; ++k) {
        // The cast wraps at 16 bits, which lets one reply run from negative to positive: from
        // 0xFFFE, k = 2 gives 0 and k = 11 gives 9.
        const auto w = static_cast<std::uint16_t>(first + k);
        frame.push_back(static_cast<std::uint8_t>(w >> 8));
        frame.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return WithCRC(frame);
}

TEST(TrendHistoryTest, WhichRepliesAreReadings) {
    struct Case {
        const char* name;
        ModbusRequest request;
        Bytes reply;
        bool added;
        std::uint16_t asked, errors, failed;
    };
    // CH1 is register 0x28 and CH12 is 0x33; in the masks CH1 is bit 0. So 0x2C is four past CH1
    // and gives 0x0010, and two registers from 0x33 reach beyond the last channel. A failed read
    // still makes a row, with its channels in failed instead of errors.
    const Case cases[] = {
        {"all twelve", Read(0x28, 12), Twelve(100), true, 0x0FFF, 0, 0},
        {"CH5 alone", Read(0x2C, 1), ReplyOf({0x0159}), true, 0x0010, 0, 0},
        {"error mark on CH1", Read(0x28, 1), ReplyOf({0xF800}), true, 0x0001, 0x0001, 0},
        {"exception: a failed read", Read(0x28, 12), WithCRC({1, 0x83, 0x02}), true, 0x0FFF, 0,
         0x0FFF},
        {"count that disagrees", Read(0x28, 12), ReplyOf({1, 2}), false, 0, 0, 0},
        {"the upper limits are no reading", Read(0x3C, 1), ReplyOf({200}), false, 0, 0, 0},
        {"raw values (function 04) are no reading", Read(0x28, 1, 0x04), ReplyOf({1}), false, 0, 0,
         0},
        {"past CH12", Read(0x33, 2), ReplyOf({1, 2}), false, 0, 0, 0},
        {"a write echo",
         {1, 0x06, 0x28, 1, {5}},
         WithCRC({1, 0x06, 0, 0x28, 0, 5}),
         false,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrendHistory history;
        EXPECT_EQ(history.AddReply(1000, c.request, c.reply), c.added);
        // A refused reply must leave no row behind, not just return false; for an accepted one
        // this guards the index below.
        ASSERT_EQ(history.Rows().size(), c.added ? 1u : 0u);
        if (!c.added)
            continue;
        const TrendHistory::Row& row = history.Rows()[0];
        EXPECT_EQ(row.asked, c.asked);
        EXPECT_EQ(row.errors, c.errors);
        EXPECT_EQ(row.failed, c.failed);
    }
    TrendHistory history;
    history.AddReply(0, Read(0x28, 12), Twelve(0xFFFE));
    EXPECT_EQ(history.Rows()[0].tenths[0], -2);  // signed tenths
    EXPECT_EQ(history.Rows()[0].tenths[11], 9);
}

TEST(TrendHistoryTest, KeepsItsSpanAndStaysInOrder) {
    TrendHistory history(10'000);
    for (int i = 0; i < 30; ++i)
        history.AddReply(i * 1000, Read(0x28, 1), ReplyOf({static_cast<std::uint16_t>(i)}));
    // The newest row is at 29,000 and the span is 10,000, so the row exactly on the limit, 19,000,
    // is still kept.
    EXPECT_EQ(history.Rows().front().ms, 19'000);
    EXPECT_EQ(history.Rows().back().ms, 29'000);
    // A clock set back does not put a row before the last one.
    history.AddReply(5'000, Read(0x28, 1), ReplyOf({7}));
    EXPECT_EQ(history.Rows().back().ms, 29'000);
    // Index 0 is 19,000 and rows are a second apart, so index 6 is 25,000 and the first row not
    // before 25,500 is index 7.
    EXPECT_EQ(history.LowerBound(25'500), 7u);
}

TEST(TrendHistoryTest, CsvHasTimestampAndTwelveColumns) {
    TrendHistory history;
    // A fixed offset makes this the same instant whatever time zone the test runs in; the 250 ms
    // show whether milliseconds survive the export.
    const QDateTime t(QDate(2026, 12, 31), QTime(9, 30, 0, 250), Qt::OffsetFromUTC, 8 * 3600);
    // 0xFFF6 is -10 as a signed value, so the channels run from -1 to 0.1 and pass through 0.
    history.AddReply(t.toMSecsSinceEpoch(), Read(0x28, 12), Twelve(0xFFF6));
    history.AddReply(t.toMSecsSinceEpoch() + 1000, Read(0x2A, 1), ReplyOf({0xF800}));
    history.AddFailure(t.toMSecsSinceEpoch() + 2000, Read(0x28, 12));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(history.WriteCsv(out));
    const QStringList lines = QString::fromUtf8(out.data()).split(QStringLiteral("\r\n"));
    // A header and three rows, each ended by CR LF, so the split leaves an empty fifth piece.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0],
              QStringLiteral("timestamp,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,CH9,CH10,CH11,CH12"));
    // The expected time is in the machine's local zone with its UTC offset written out; Qt leaves
    // the offset off for a plain local time, hence the conversion.
    const QString local =
        QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch())
            .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch()).offsetFromUtc())
            .toString(Qt::ISODateWithMs);
    EXPECT_EQ(lines[1],
              local + QStringLiteral(",-1,-0.9,-0.8,-0.7,-0.6,-0.5,-0.4,-0.3,-0.2,-0.1,0,0.1"));
    EXPECT_TRUE(lines[1].section(QLatin1Char(','), 0, 0).contains(QStringLiteral(".250")));
    // 0x2A is CH3, so two empty columns come before the error text. Channels that were not asked
    // stay empty.
    EXPECT_EQ(lines[2].section(QLatin1Char(','), 1), QStringLiteral(",,错误,,,,,,,,,"));
    // A failed read keeps its timestamp but has twelve empty columns, which sets it apart from a
    // channel that answered with the error mark.
    EXPECT_EQ(lines[3].section(QLatin1Char(','), 1), QStringLiteral(",,,,,,,,,,,"));
    EXPECT_EQ(lines[4], QString());
}

class TrendWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<TrendWindow>(history, services, WindowHooks{});
        window->show();
    }
    // One reading of all twelve a second; CH1 carries the second's number.
    void Fill(int seconds, int failEvery = 0) {
        for (int s = 0; s < seconds; ++s) {
            const std::int64_t ms = kStart + s * 1000;
            // With failEvery 10 the seconds 9, 19, 29 and so on fail; 0 means no failures and also
            // keeps the modulo from dividing by zero.
            if (failEvery && s % failEvery == failEvery - 1)
                history.AddFailure(ms, Read(0x28, 12));
            else
                history.AddReply(ms, Read(0x28, 12), Twelve(static_cast<std::uint16_t>(s)));
        }
    }
    static constexpr std::int64_t kStart = 1'800'000'000'000;
    AppServices services;
    TrendHistory history;
    // Declared after the services and the history so that it is destroyed before them; it goes on
    // using both after construction.
    std::unique_ptr<TrendWindow> window;
};

TEST_F(TrendWindowTest, FollowsTheLastTenMinutesWithGapsForFailedReads) {
    // Seconds 0 to 1200: the last failure is at 1199, so the newest row is a good reading that
    // forms a run of its own.
    Fill(1201, 10);
    EXPECT_EQ(window->SpanMs(), 10 * 60 * 1000);
    EXPECT_TRUE(window->Following());
    EXPECT_EQ(window->ViewEndMs(), kStart + 1200 * 1000);
    const auto runs = window->Runs(0);
    // 600 s shown, a failed read every tenth second: each run is nine readings.
    ASSERT_GE(runs.size(), 60u);
    // The first and last runs are left out because the edges of the view can cut them short.
    for (std::size_t i = 1; i + 1 < runs.size(); ++i)
        EXPECT_EQ(runs[i].size(), 9) << i;
    EXPECT_EQ(runs.back().back().x(), static_cast<double>(kStart + 1200 * 1000));
    EXPECT_DOUBLE_EQ(runs.back().back().y(), 120.0);
    // The y axis fits what is shown.
    const auto [low, high] = window->ValueRange();
    EXPECT_LE(low, 60.0);
    EXPECT_GE(high, 120.0);
    // The shown values go from 60.0 to 120.0; this bound keeps the axis from leaving much empty
    // room above them.
    EXPECT_LT(high, 140.0);
}

TEST_F(TrendWindowTest, ErrorMarkBreaksOnlyItsChannel) {
    history.AddReply(kStart, Read(0x28, 12), Twelve(10));
    history.AddReply(kStart + 1000, Read(0x29, 1), ReplyOf({0xF800}));  // CH2
    history.AddReply(kStart + 2000, Read(0x28, 12), Twelve(20));
    // The middle read did not ask CH1, so its line passes over that row and joins the two
    // readings; CH2 was asked and is split there.
    EXPECT_EQ(window->Runs(0).size(), 1u);
    EXPECT_EQ(window->Runs(0)[0].size(), 2);
    EXPECT_EQ(window->Runs(1).size(), 2u);
}

TEST_F(TrendWindowTest, ReadingsFarApartAreNotJoined) {
    // (ms, CH1 read) in order; 0 interval: clicks. The sizes of the pieces
    // of CH1's line that come out.
    struct Case {
        const char* name;
        int intervalMs;
        std::vector<std::int64_t> at;
        std::vector<qsizetype> runs;
    };
    // Both sides of each limit: without an interval a gap of 5000 ms joins and 5001 splits. With
    // 200 ms the limit is three intervals, so 400 to 1000 joins and 400 to 1001 splits. At 60000
    // ms the gap of 240,001 exceeds 180,000.
    const Case cases[] = {
        {"clicks within 5 s are joined", 0, {0, 5000, 9000}, {3}},
        {"a click more than 5 s later starts anew", 0, {0, 4000, 9001, 12000}, {2, 2}},
        {"continuous within three intervals", 200, {0, 200, 400, 1000}, {4}},
        {"continuous, a reading missed for longer", 200, {0, 200, 400, 1001, 1200}, {3, 2}},
        {"a slow interval joins minutes", 60000, {0, 60000, 180000, 420001}, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one history and each starts again at kStart, earlier than the previous
        // case's last row, so the old rows have to go first.
        history.Clear();
        history.SetReadingInterval(c.intervalMs);
        for (std::int64_t t : c.at)
            history.AddReply(kStart + t, Read(0x28, 1), ReplyOf({100}));
        // Ends the view at the case's last reading. The longest case covers 420,001 ms, which fits
        // in the ten minutes shown, so no piece is cut off.
        window->ScrollTo(kStart + c.at.back());
        std::vector<qsizetype> sizes;
        for (const QPolygonF& run : window->Runs(0))
            sizes.push_back(run.size());
        EXPECT_EQ(sizes, c.runs);
    }
    // A lost port breaks every line, however short the outage.
    history.Clear();
    // Three intervals are 3000 ms, so the two readings 1000 ms apart would be joined if it were
    // not for the outage between them.
    history.SetReadingInterval(1000);
    history.AddOutage(kStart);  // nothing to break yet
    EXPECT_TRUE(history.Empty());
    history.AddReply(kStart, Read(0x28, 12), Twelve(1));
    history.AddOutage(kStart + 500);
    history.AddReply(kStart + 1000, Read(0x28, 12), Twelve(2));
    window->ScrollTo(kStart + 1000);
    for (int ch : {0, 11})
        EXPECT_EQ(window->Runs(ch).size(), 2u) << ch;
}

TEST_F(TrendWindowTest, ALoneReadingIsAMarkerAndHoverNamesIt) {
    // One reading, on the plot's right edge where the newest always is.
    history.AddReply(kStart, Read(0x28, 1), ReplyOf({345}));
    window->resize(900, 560);
    // Brings the plot up to date with the new size and reading before a pixel position is taken
    // from it.
    window->RedrawNow();
    const QPointF at = window->ToPixel(kStart, 34.5);
    const QImage image = window->View().grab().toImage();
    const QColor colour = window->Series(0)->color();
    int hits = 0;
    // Looks at a 9 by 9 pixel square around the point and counts exact colour matches only, so
    // blended edge pixels do not count. A lone point has no line to draw, so the hits must come
    // from a marker.
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy) {
            const QPoint p(static_cast<int>(at.x()) + dx, static_cast<int>(at.y()) + dy);
            // The point lies at the plot's edge, so part of the square may fall outside the image.
            if (image.rect().contains(p) && image.pixelColor(p) == colour)
                ++hits;
        }
    EXPECT_GE(hits, 12) << "at " << at.x() << "," << at.y();

    const QString text = window->HoverText(at + QPointF(2, -2));
    EXPECT_TRUE(text.startsWith(QStringLiteral("CH1 "))) << text.toStdString();
    EXPECT_TRUE(text.contains(
        QDateTime::fromMSecsSinceEpoch(kStart).toString(QStringLiteral("hh:mm:ss.zzz"))))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("34.5"))) << text.toStdString();
    // Forty pixels to the left is too far from the reading: the text is for a point near the
    // mouse, not for the nearest one at any distance.
    EXPECT_EQ(window->HoverText(at - QPointF(40, 0)), QString());
    // A hidden channel shows nothing.
    window->SetChannelVisible(0, false);
    EXPECT_EQ(window->HoverText(at), QString());
}

TEST_F(TrendWindowTest, PauseAndScrollHoldTheView) {
    Fill(3600);
    window->PauseButton()->click();
    EXPECT_TRUE(window->Paused());
    const std::int64_t held = window->ViewEndMs();
    Fill(1);  // a reading at kStart, before the view's end: nothing moves
    // Later than the held end, so a view that still followed would move here.
    history.AddReply(kStart + 3700 * 1000, Read(0x28, 12), Twelve(1));
    EXPECT_EQ(window->ViewEndMs(), held);
    window->PauseButton()->click();
    EXPECT_EQ(window->ViewEndMs(), kStart + 3700 * 1000);

    // An hour back with the scroll bar; the newest reading no longer moves it.
    QScrollBar& bar = *window->ScrollBar();
    // The lowest position puts the oldest reading at the left edge, so the view ends ten minutes
    // after kStart.
    bar.setValue(0);
    EXPECT_FALSE(window->Following());
    EXPECT_EQ(window->ViewEndMs(), kStart + 10 * 60 * 1000);
    ASSERT_FALSE(window->Runs(0).empty());
    // CH1 carries the second's number, so 0.0 shows that the run begins with the very first
    // reading.
    EXPECT_DOUBLE_EQ(window->Runs(0).front().front().y(), 0.0);
    history.AddReply(kStart + 3701 * 1000, Read(0x28, 12), Twelve(1));
    EXPECT_EQ(window->ViewEndMs(), kStart + 10 * 60 * 1000);
    // The maximum is read after the new row came in; reaching it makes the view follow the newest
    // reading again.
    bar.setValue(bar.maximum());
    EXPECT_TRUE(window->Following());
    EXPECT_EQ(window->ViewEndMs(), kStart + 3701 * 1000);
}

TEST_F(TrendWindowTest, LegendHidesAndShowsAChannel) {
    Fill(10);
    // value(0) gives a null pointer for an empty list, which the next check reports instead of a
    // crash.
    QLegendMarker* marker = window->Chart().legend()->markers(window->Series(4)).value(0);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->label(), QStringLiteral("CH5"));
    emit marker->clicked();
    EXPECT_FALSE(window->ChannelVisible(4));
    // Qt Charts hides a series' marker along with the series, so the window has to make it visible
    // again.
    EXPECT_TRUE(marker->isVisible());  // stays in the legend to be shown again
    emit marker->clicked();
    EXPECT_TRUE(window->ChannelVisible(4));
    EXPECT_EQ(window->Chart().legend()->markers().size(), 12);
}

TEST_F(TrendWindowTest, ExportCsvWritesTheHistory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.csv"));
    // Set after the window was built, yet used by it: the services are looked up at the click, not
    // copied beforehand.
    services.saveFileName = [&](const QString&, const QString&, const QString&) { return path; };
    Fill(3);
    window->ExportButton()->click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The header and three rows, each ended by CR LF.
    EXPECT_EQ(file.readAll().count("\r\n"), 4);

    // A FIFO in the file's place is left as it is, and said.
    const QString fifo = dir.filePath(QStringLiteral("fifo.csv"));
    // A plain open of a FIFO for writing waits until someone reads it, so an export that did not
    // check the file type first could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList said;
    WindowHooks hooks;
    hooks.MessageBox = [&](const QString& text, const QString&, MsgIcon) { said << text; };
    // Hooks are handed over at construction, and the fixture's window got empty ones, so a second
    // window on the same history is needed to catch the message.
    TrendWindow told(history, services, hooks);
    services.saveFileName = [&](const QString&, const QString&, const QString&) { return fifo; };
    told.ExportButton()->click();
    EXPECT_EQ(said,
              QStringList{QStringLiteral("导出失败: ") + fifo + QStringLiteral("\n不是普通文件")});
    EXPECT_FALSE(QFileInfo(fifo).isFile());
}

// The trend takes what the window's request cycle accepts, from any read.
class TrendFeedTest : public ::testing::Test {
  protected:
    WindowFixture f;
};

TEST_F(TrendFeedTest, EveryAcceptedReadingAndNoRejectedOne) {
    f.Load();
    ScriptedModule module(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    TrendHistory& history = f.window->Menu().History();
    f.window->Menu().TrendAction()->trigger();
    ASSERT_NE(f.window->Menu().Trend(), nullptr);

    f.ui().Command12->click();  // 读取所有
    f.Advance(1000);
    ASSERT_EQ(history.Rows().size(), 1u);
    EXPECT_EQ(history.Rows()[0].asked, 0x0FFF);
    // The trend must hold the value the operator sees; dividing by 10.0 keeps the decimal, so 345
    // tenths reads 34.5.
    EXPECT_EQ(QString::number(history.Rows()[0].tenths[0] / 10.0), f.ui().CH1->text());
    f.ui().Command30->click();  // 读取CH6
    f.Advance(1000);
    ASSERT_EQ(history.Rows().size(), 2u);
    EXPECT_EQ(history.Rows()[1].asked, 0x0020);
    EXPECT_EQ(f.window->Menu().Trend()->Runs(5).size(), 1u);
    // CH6 gets one point from the read of all channels and one from its own read, joined in a
    // single run.
    EXPECT_EQ(f.window->Menu().Trend()->Runs(5)[0].size(), 2);

    // A rejected reply (here its CRC), no answer, or a reply from another
    // station: its values never reach the trend, the read is a gap.
    struct Fault {
        const char* name;
        // Takes the module's reply and returns what the window is to receive; an empty optional
        // stands for silence.
        std::function<std::optional<Bytes>(std::optional<Bytes>)> change;
    };
    const Fault faults[] = {
        {"bad CRC",
         [](std::optional<Bytes> r) {
             r->back() ^= 0xFF;
             return r;
         }},
        {"no answer", [](std::optional<Bytes>) { return std::optional<Bytes>(); }},
        {"another station",
         [](std::optional<Bytes> r) {
             (*r)[0] = 7;
             // Drops the two old CRC bytes and computes new ones, so that the station number is
             // the only thing wrong with the reply.
             return std::optional(WithCRC(Bytes(r->begin(), r->end() - 2)));
         }},
    };
    f.ui().Slaveaddr->setText(QStringLiteral("1"));  // a station 0 read takes any station
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Captures the loop's fault by reference, so the filter must not outlive the loop; it is
        // replaced in each round and cleared afterwards.
        module.filter = [&](const Bytes&, std::optional<Bytes> reply) {
            return fault.change(reply);
        };
        const std::size_t before = history.Rows().size();
        f.ui().Command12->click();
        f.Advance(2000);
        ASSERT_EQ(history.Rows().size(), before + 1);
        EXPECT_EQ(history.Rows().back().failed, 0x0FFF);
        // Failed reads add rows but no points, so CH1 still has just the run from the first read.
        EXPECT_EQ(f.window->Menu().Trend()->Runs(0).size(), 1u);
    }
    // A read that is not of channel values is no reading at all.
    module.filter = nullptr;
    const std::size_t before = history.Rows().size();
    f.ui().CHx->setCurrentIndex(0);
    f.ui().Command51->click();  // 上限读取
    f.Advance(1000);
    // A filled limit field proves that the read was answered, so the unchanged row count below is
    // not due to a lost reply.
    EXPECT_FALSE(f.ui().Conversion_H->text().trimmed().isEmpty());
    EXPECT_EQ(history.Rows().size(), before);
    // The next good reading starts a new piece of line after the gaps.
    f.ui().Command12->click();
    f.Advance(1000);
    // The first reading, three failed reads, then this one: two runs with the gap between them.
    EXPECT_EQ(f.window->Menu().Trend()->Runs(0).size(), 2u);
}

}  // namespace
}  // namespace velq
