/*
 * Runs several simulated modules on one line and checks who answers a request and what is heard. A
 * frame goes to the bus with the observed line and a time; the bus returns one answer per member,
 * silent ones included, and each answer's member index leads back to the module behind it. Replies
 * sent at the same time are merged separately by Overlap.
 */
#include <gtest/gtest.h>

#include <set>

#include "modbus/FrameCodec.h"
#include "sim/SimBus.h"

namespace velq::sim {
namespace {

const ObservedLine k9600{9600, false};

// Asks for six registers from 0x001E, so a normal reply is 3 header bytes, 12 data bytes and 2 CRC
// bytes, 17 in all.
Bytes ReadLine(std::uint8_t station) {
    return WithCRC({station, 0x03, 0x00, 0x1E, 0x00, 0x06});
}

Bytes WriteStation(std::uint8_t station, std::uint16_t value) {
    return WithCRC({station, 0x06, 0x00, 0x1E, static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value)});
}

// The stations whose module answered, in bus order.
std::vector<std::uint16_t> Answering(SimBus& bus, const std::vector<SimBus::Answer>& answers) {
    std::vector<std::uint16_t> out;
    for (const auto& a : answers)
        if (a.outcome.reply)
            out.push_back(bus.At(a.member).module.Active().station);
    return out;
}

TEST(SimBus, EachStationAnswersOnlyForItself) {
    SimBus bus(ModuleConfig{}, FaultOptions{}, {1, 5, 17}, {});
    ASSERT_EQ(bus.Size(), 3u);
    std::set<std::uint16_t> ids;
    for (std::uint8_t station : {1, 5, 17}) {
        const auto answers = bus.Handle(ReadLine(station), k9600, 0);
        // Comparing the whole list also catches a second module that answers out of turn.
        ASSERT_EQ(Answering(bus, answers), std::vector<std::uint16_t>{station});
        for (const auto& a : answers) {
            if (!a.outcome.reply)
                continue;
            const Bytes& r = *a.outcome.reply;
            ASSERT_EQ(r.size(), 17u);
            EXPECT_TRUE(CheckCRC(r, 17));
            EXPECT_EQ(r[0], station);
            EXPECT_EQ(r[4], station);  // its own station register
            // Bytes 9 and 10 hold the fourth register of the block, high byte first: 3 + 2 * 3 =
            // 9.
            ids.insert(static_cast<std::uint16_t>(r[9] << 8 | r[10]));
        }
    }
    EXPECT_EQ(ids.size(), 3u) << "every module draws its own random ID";
    EXPECT_TRUE(Answering(bus, bus.Handle(ReadLine(9), k9600, 0)).empty());
    // A broadcast reaches every module, and every module answers it.
    EXPECT_EQ(Answering(bus, bus.Handle(ReadLine(0), k9600, 0)),
              (std::vector<std::uint16_t>{1, 5, 17}));
}

TEST(SimBus, RegistersAreEachModulesOwn) {
    SimBus bus(ModuleConfig{}, FaultOptions{}, {1, 5}, {});
    // Answers are in member order, so index 1 is the module at station 5. The write changes its
    // stored station only.
    ASSERT_TRUE(bus.Handle(WriteStation(5, 9), k9600, 0)[1].outcome.reply);
    EXPECT_EQ(bus.At(1).module.Stored().station, 9);
    EXPECT_EQ(bus.At(0).module.Stored().station, 1);
}

TEST(SimBus, OneStationIsThePlainModule) {
    ModuleConfig config;
    config.seed = 42;
    config.line.station = 3;
    SimBus bus(config, FaultOptions{}, {3}, {});
    SimModule plain(config);
    const auto answers = bus.Handle(ReadLine(3), k9600, 0);
    // The same seed must give the same random ID, or the two replies would differ in those bytes
    // and in the CRC.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].outcome.reply, plain.Handle(ReadLine(3), k9600, 0).reply);
}

TEST(SimBus, ClashingModulesGarbleTheirReply) {
    // The last list adds a second module at station 5, which makes four members out of three
    // stations.
    SimBus bus(ModuleConfig{}, FaultOptions{}, {1, 5, 17}, {5});
    ASSERT_EQ(bus.Size(), 4u);
    const auto answers = bus.Handle(ReadLine(5), k9600, 0);
    std::vector<Bytes> replies;
    for (const auto& a : answers)
        if (a.outcome.reply)
            replies.push_back(*a.outcome.reply);
    ASSERT_EQ(replies.size(), 2u);
    // The twins must differ somewhere; two equal replies would merge unchanged and the CRC would
    // still be right.
    ASSERT_NE(replies[0], replies[1]) << "two modules, two IDs";
    const Bytes heard = Overlap(replies);
    ASSERT_EQ(heard.size(), 17u);
    EXPECT_FALSE(CheckCRC(heard, 17));
    EXPECT_EQ(heard[0], 5);  // the header both sent alike comes through
    // Stations without a twin are untouched by it.
    EXPECT_EQ(Answering(bus, bus.Handle(ReadLine(17), k9600, 0)), std::vector<std::uint16_t>{17});
}

// A low bit wins, so bytes are joined with a bitwise AND: 0xF0 and 0x3C give 0x30. Where one reply
// is longer, its tail comes through as sent, and no replies at all give an empty result.
TEST(SimBus, OverlapKeepsTheLowBits) {
    struct Row {
        std::vector<Bytes> replies;
        Bytes heard;
    };
    const std::vector<Row> rows = {
        {{}, {}},
        {{{0x12, 0x34}}, {0x12, 0x34}},
        {{{0xF0, 0xFF}, {0x3C, 0x0F}}, {0x30, 0x0F}},
        {{{0xFF}, {0x0F, 0xAA, 0x55}}, {0x0F, 0xAA, 0x55}},
        {{{0xFF, 0xFF}, {0xFE, 0xFF}, {0xFF, 0x7F}}, {0xFE, 0x7F}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Overlap(row.replies), row.heard);
}

}  // namespace
}  // namespace velq::sim
