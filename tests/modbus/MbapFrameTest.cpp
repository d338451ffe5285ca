/*
 * Checks Modbus TCP framing against byte strings written out by hand, with no port or clock
 * involved. The tests follow a frame's path: a request gets its header, a receive buffer is cut by
 * the length field, and a reply is matched to its request. Both directions are also compared with
 * the RTU form, which drops the six bytes before the unit and appends a CRC.
 */
#include "modbus/MbapFrame.h"

#include <gtest/gtest.h>

#include "modbus/FrameCodec.h"

namespace velq {
namespace {

// The count of 1 fixes the reply's shape: one register is two data bytes, so a matching answer
// carries a byte count of 2.
const ModbusRequest kReadCh1{1, 0x03, 0x0028, 1, {}};

TEST(MbapFrame, RequestAndItsRtuForm) {
    const Bytes frame = MbapFrame(0x1234, RequestBytes(kReadCh1));
    EXPECT_EQ(frame,
              (Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x28, 0x00, 0x01}));
    EXPECT_EQ(RtuFromMbap(frame), WithCRC(RequestBytes(kReadCh1)));
}

TEST(MbapFrame, CutByTheHeaderAndRefusedAtOnceWhenItCannotBeOne) {
    struct Row {
        Bytes bytes;
        // Header plus the length field's value, known before the body is in: six bytes announcing
        // 5 give 11. Zero with bad unset means wait for more bytes.
        std::size_t length;
        bool bad;
    };
    const Row rows[] = {
        {{0x00, 0x01, 0x00, 0x00, 0x00}, 0, false},          // header not there yet
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x05}, 11, false},   // 6 + 5
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0xFE}, 260, false},  // the longest
        {{0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, true},     // 65535: no frame
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0xFF}, 0, true},     // one past the longest
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x01}, 0, true},     // no function code
        {{0x00, 0x01, 0x00, 0x01, 0x00, 0x05}, 0, true},     // not Modbus
    };
    for (const Row& r : rows) {
        const MbapCut cut = CutMbapFrame(r.bytes);
        EXPECT_EQ(cut.length, r.length) << GetHEXString(r.bytes);
        EXPECT_EQ(cut.bad, r.bad) << GetHEXString(r.bytes);
    }
}

TEST(MbapFrame, OneMatcherForHeaderTransactionAndPdu) {
    const Bytes good = {0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x7B};
    struct Row {
        const char* what;
        Bytes reply;
        ReplyFault fault;
    };
    // Works on a copy, so each row departs from the good reply in one byte. Offsets: 0-1
    // transaction, 2-3 protocol, 4-5 length, 6 unit, 7 function, 8 byte count.
    const auto with = [&good](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes longer = good;
    // Twelve bytes now, while the length field still says 6 + 5 = 11.
    longer.push_back(0x00);
    const Row rows[] = {
        {"the answer", good, ReplyFault::None},
        {"another transaction", with(1, 0x06), ReplyFault::Transaction},
        {"protocol 1", with(3, 0x01), ReplyFault::Length},
        {"a length field one short", with(5, 0x04), ReplyFault::Length},
        {"a length field of 65535", with(4, 0xFF), ReplyFault::Length},
        {"a byte more than the length field says", longer, ReplyFault::Length},
        {"header only", Bytes(good.begin(), good.begin() + 7), ReplyFault::Length},
        {"another unit", with(6, 0x02), ReplyFault::Station},
        {"another function", with(7, 0x04), ReplyFault::Function},
        {"a byte count that disagrees", with(8, 0x04), ReplyFault::Length},
        {"the exception reply",
         {0x00, 0x07, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02},
         ReplyFault::None},
    };
    for (const Row& r : rows) {
        // Fresh for each row, so a frame left by an earlier match cannot satisfy the check below.
        Bytes rtu;
        EXPECT_EQ(MatchMbapReply(kReadCh1, 7, r.reply, rtu), r.fault) << r.what;
        if (r.fault == ReplyFault::None) {
            // What the decoders read: the same reply as an RTU frame.
            EXPECT_EQ(rtu, WithCRC(Bytes(r.reply.begin() + 6, r.reply.end()))) << r.what;
        }
    }
}

}  // namespace
}  // namespace velq
