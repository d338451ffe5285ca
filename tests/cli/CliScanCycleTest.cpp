// velq-cli scan's line on the scripted line and hand-driven time: the core's
// bus scan on the link and the driver the command uses.
#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "cli/ModuleRequests.h"
#include "modbus/FrameCodec.h"
#include "session/BusScan.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace velq::test {
namespace {

constexpr int kPort = 1;

Bytes SurveyReply(std::uint8_t station) {
    Bytes body = {station, 0x03, 12, 0, station, 0, 3, 0, 251, 0x12, 0x34, 0, 0, 0, 0};
    return WithCRC(body);
}

// At 9600 the scan's wait for a station is the request's 9 ms and the reply's
// 18 ms on the line and --wait: a module that answers later than the request's
// line time and --wait, but inside the reply's, is found; a silent station
// costs exactly that wait.
TEST(CliScanCycle, TheWaitAt9600CountsTheRepliesLineTime) {
    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    lib.AddPort(kPort);
    lib.NotifyArrivals(vt);
    cli::LineOptions options;
    options.port = QStringLiteral("COM1");
    options.baud = 9600;
    auto opened = cli::ModuleLink::OpenOn(lib, kPort, vt, vt, options);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<cli::ModuleLink>>(opened));
    cli::ModuleRequests link(std::move(std::get<std::unique_ptr<cli::ModuleLink>>(opened)), options,
                             [&vt] { return vt.AdvanceToNextTick(60000); });
    std::map<int, std::uint32_t> sentAt;
    lib.onWrite = [&](int port, const Bytes& written) {
        sentAt[written[0]] = vt.TickCount();
        if (written[0] == 3)
            lib.PeerSendsIn(port, 9 + 40 + 12, SurveyReply(3));
    };

    BusScan scan(link.Link().Cycle(), link.Link().Comm(), link.Link().Timers());
    std::optional<ScanSummary> ended;
    scan.Finished().Attach([&](const ScanSummary& s) { ended = s; });
    ASSERT_TRUE(scan.Start(1, 5, 40));
    EXPECT_EQ(scan.WaitPerStationMs(), 27 + 40);
    ASSERT_TRUE(link.Driver().RunUntil([&] { return ended.has_value(); }, 10000));

    ASSERT_EQ(scan.Found().size(), 1u);
    EXPECT_EQ(scan.Found()[0].station, 3);
    EXPECT_EQ(scan.Found()[0].kind, StationKind::Answered);
    EXPECT_EQ(sentAt[2] - sentAt[1], 27u + 40u);
    // Station 3 held the line until it had been quiet for the wait.
    EXPECT_EQ(sentAt[4] - sentAt[3], 9u + 40u + 12u + 40u);
    EXPECT_EQ(sentAt[5] - sentAt[4], 27u + 40u);
}

}  // namespace
}  // namespace velq::test
