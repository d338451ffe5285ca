#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "device/RegisterBlock.h"
#include "modbus/FrameCodec.h"

using namespace velq;

namespace {

// A frame with its CRC appended.
Bytes Framed(Bytes body) {
    const std::size_t n = body.size();
    body.resize(n + 2);
    GetCRC(body, static_cast<std::int16_t>(n), body[n], body[n + 1]);
    return body;
}

using Words = std::vector<std::uint16_t>;

// Every reader of a block takes its words from here, so the frames that are
// not the whole answer to the read must all come back as nothing.
TEST(RegisterBlock, BlockWordsTakesOnlyTheWholeAnswerToTheRead) {
    const ModbusRequest read2{1, 0x03, 0x0028, 2, {}};
    const ModbusRequest input1{1, 0x04, 0x0000, 1, {}};
    struct Case {
        const char* name;
        ModbusRequest read;
        Bytes reply;
        std::optional<Words> words;
    };
    const Case cases[] = {
        {"two words", read2, Framed({1, 3, 4, 0x00, 0xC8, 0xFF, 0x38}), Words{0x00C8, 0xFF38}},
        {"function 04", input1, Framed({1, 4, 2, 0xAB, 0xCD}), Words{0xABCD}},
        {"one word short", read2, Framed({1, 3, 4, 0x00, 0xC8, 0xFF}), std::nullopt},
        {"a byte beyond", read2, Framed({1, 3, 4, 0, 1, 0, 2, 9}), std::nullopt},
        {"byte count of another read", read2, Framed({1, 3, 2, 0, 1, 0, 2}), std::nullopt},
        {"another function", read2, Framed({1, 4, 4, 0, 1, 0, 2}), std::nullopt},
        {"exception", read2, Framed({1, 0x83, 2}), std::nullopt},
        {"a write is no read",
         {1, 0x06, 0x0028, 1, {5}},
         Framed({1, 6, 0, 0x28, 0, 5}),
         std::nullopt},
        {"empty", read2, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockWords(c.read, c.reply), c.words) << c.name;
}

// By position the words run up to the CRC and never into it, whatever the
// frame answers; a frame with no whole word before its CRC has none.
TEST(RegisterBlock, WordsByPositionStopAtTheCrcOrTheLimit) {
    EXPECT_EQ(WordsByPosition(Framed({1, 3, 6, 0, 1, 0, 2, 0, 3}), 12), (Words{1, 2, 3}));
    EXPECT_EQ(WordsByPosition(Framed({1, 3, 6, 0, 1, 0, 2, 0, 3}), 2), (Words{1, 2}));
    EXPECT_EQ(WordsByPosition(Framed({1, 3, 4, 0, 1, 0}), 12), (Words{1}));
    EXPECT_EQ(WordsByPosition(Framed({1, 3, 2, 0}), 12), Words{});
    EXPECT_EQ(WordsByPosition(Bytes{1, 3}, 12), Words{});
    EXPECT_EQ(WordsByPosition(Bytes{}, 12), Words{});
}

}  // namespace
