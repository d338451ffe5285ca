/*
 * Checks how a reply frame becomes a typed reading. Each case pairs a request code with the
 * request sent under it and the bytes that came back; ParseReply weighs the frame against that
 * request and returns one variant alternative, which Describe flattens to text so that a table can
 * state the outcome. Further tests cover the reset key, random frames, and the helpers that read
 * single bytes and recognise exception replies. The frames are built here with their CRC, apart
 * from those meant to fail that check or to go straight to a helper.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "device/Readings.h"
#include "device/Requests.h"
#include "modbus/FrameCodec.h"

using namespace velq;

namespace {

// Lets a case spell out just the bytes before the CRC and still pass the CRC check, so that a
// later check decides the outcome.
Bytes Crc(Bytes frame) {
    return WithCRC(std::move(frame));
}

// A one-register reply (function 03) from station 1 carrying word.
Bytes WordReply(std::uint16_t word, std::uint8_t function = 0x03) {
    // The 0x02 is the byte count of one word, and the word goes high byte first: 0x007B becomes 00
    // 7B. With the CRC the frame is 7 bytes long.
    return Crc({0x01, function, 0x02, static_cast<std::uint8_t>(word >> 8),
                static_cast<std::uint8_t>(word & 0xFF)});
}

// Sent by RequestOf and echoed in the reset rows below, where 5A A5 confirms the reset and 5A A4
// does not.
constexpr std::uint16_t kResetKey = 0x5AA5;

// The request the window sends under code: station 1, CH1.
ModbusRequest RequestOf(RequestCode code) {
    // Codes for which ReadFor has no request fall through: ResetComm gets its key write, and the
    // rest, Detection among them, get a plain station address write. A reply is judged against
    // this request, so its function and register decide which replies count as answers.
    if (const auto read = ReadFor(code, 1, 0))
        return read->request;
    if (code == RequestCode::ResetComm)
        return ResetComm(1, kResetKey).request;
    return WriteStationAddress(1, 5).request;
}

std::string Describe(const ParsedReply& r) {
    // The alternatives have different members, so each branch must be chosen at compile time with
    // if constexpr; a plain if would not compile. The last else takes whatever type remains and
    // needs it to have function and code.
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ReplyRejection>) {
                if (v.reason == ReplyRejection::Reason::Short)
                    return "rejected short";
                if (v.reason == ReplyRejection::Reason::NotExpected)
                    return "rejected not expected";
                // Indexed by the numeric value of the fault, so the order of these words must
                // follow the order of that enum.
                const char* faults[] = {"none", "crc", "station", "function", "length", "register"};
                return std::string("not an answer: ") + faults[static_cast<int>(v.fault)];
            } else if constexpr (std::is_same_v<T, NoReading>)
                return "nothing";
            else if constexpr (std::is_same_v<T, TenthsReading>)
                return "tenths " + std::to_string(v.value);
            else if constexpr (std::is_same_v<T, AllChannelsReading>) {
                std::string s = "all";
                for (auto x : v.values)
                    s += " " + std::to_string(x);
                return s;
            } else if constexpr (std::is_same_v<T, WordReading>)
                return "word " + std::to_string(v.word);
            else if constexpr (std::is_same_v<T, ListIndexReading>)
                return "index " + std::to_string(v.index);
            else if constexpr (std::is_same_v<T, RawValueReading>)
                return "raw " + std::to_string(static_cast<int>(v.layout)) + " " +
                       std::to_string(v.raw);
            else if constexpr (std::is_same_v<T, ResetConfirmed>)
                return "reset confirmed";
            else
                return "exception " + std::to_string(v.function) + " " + std::to_string(v.code);
        },
        r);
}

TEST(Readings, EachCodeReadsItsValue) {
    struct Row {
        RequestCode code;
        Bytes reply;
        std::string reading;
    };
    // 24 is the byte count of twelve 16-bit words.
    Bytes all{0x01, 0x03, 24};
    for (int k = 1; k <= 12; ++k) {
        // The comparison gives 1 for the second channel and 0 for the others, so that channel
        // alone gets the high byte F8. Its word 0xF802 is -2046, which shows that each word is
        // read as signed.
        all.push_back(0xF8 * (k == 2));
        all.push_back(static_cast<std::uint8_t>(k));
    }
    // The same word reads differently by code: 0xF800 stays the number -2048 as a channel value,
    // while address and calibration words stay unsigned, so 0xFFF4 is 65524. A failed check names
    // its fault: the CRC comes before all else, as the empty frame shows, and a function 03 reply
    // to the function 04 read of Protocol 2 fails on the function. An intact reset echo with the
    // wrong key is an answer but confirms nothing. Exception codes print in decimal, so 0x83
    // appears as 131.
    const Row rows[] = {
        {RequestCode::ReadCH1, WordReply(0x007B), "tenths 123"},
        {RequestCode::ReadCH12, WordReply(0xF800), "tenths -2048"},
        {RequestCode::ReadTemperature, WordReply(0xFFFB), "tenths -5"},
        {RequestCode::ReadUpperLimit, WordReply(0x8000), "tenths -32768"},
        {RequestCode::ReadLowerLimit, WordReply(0x7FFF), "tenths 32767"},
        {RequestCode::ReadAllChannels, Crc(all), "all 1 -2046 3 4 5 6 7 8 9 10 11 12"},
        // Twelve values or none: a reply that stops short is no answer.
        {RequestCode::ReadAllChannels, Crc({0x01, 0x03, 0x04, 0x00, 0x7B, 0xFF, 0xFB}),
         "not an answer: length"},
        {RequestCode::ReadAllChannels, Crc({0x01, 0x03, 0x18, 0x00, 0x7B}),
         "not an answer: length"},
        {RequestCode::ReadStationAddress, WordReply(0xFFFF), "word 65535"},
        {RequestCode::ReadRandomId, WordReply(0x8000), "word 32768"},
        {RequestCode::ReadCalibration, WordReply(0xFFF4), "word 65524"},
        {RequestCode::ReadBaudRate, WordReply(0x0105), "index 5"},  // the low byte alone
        {RequestCode::ReadStopBits, WordReply(0x00FF), "index 255"},
        {RequestCode::ReadParity, WordReply(0x0002), "index 2"},
        {RequestCode::ReadInputEnable, WordReply(0x0001), "index 1"},
        {RequestCode::ReadSensorEnable, WordReply(0x0001), "index 1"},
        {RequestCode::ReadSensorType, WordReply(0x0017), "index 9"},
        {RequestCode::ReadSensorType, WordReply(0x0018), "index 0"},  // unknown: first entry
        {RequestCode::ReadAnalogType, WordReply(0x0042), "index 5"},
        {RequestCode::ReadAnalogType, WordReply(0x0041), "index -1"},  // unknown: none
        {RequestCode::ReadRawProtocol1, WordReply(0xFFFF), "raw 0 65535"},
        {RequestCode::ReadRawProtocol2, WordReply(0x8000, 0x04), "raw 1 32768"},
        {RequestCode::ReadRawProtocol2, WordReply(0x8000), "not an answer: function"},
        {RequestCode::ReadRawKestra, WordReply(0xFF38), "raw 2 -200"},
        {RequestCode::ResetComm, Crc({0x01, 0x06, 0x01, 0x09, 0x5A, 0xA5}), "reset confirmed"},
        {RequestCode::ResetComm, Crc({0x01, 0x06, 0x01, 0x09, 0x5A, 0xA4}), "nothing"},
        {RequestCode::ResetComm, WordReply(0x5AA5), "not an answer: function"},
        {RequestCode::ResetComm, Crc({0x01, 0x06, 0x01, 0x08, 0x5A, 0xA5}),
         "not an answer: register"},
        {RequestCode::Write, Crc({0x01, 0x06, 0x00, 0x1E, 0x00, 0x05}), "nothing"},
        {RequestCode::Detection, WordReply(0x007B), "rejected not expected"},
        // An exception reply names function and code; nothing else is read from it.
        {RequestCode::ReadCH1, Crc({0x01, 0x83, 0x02}), "exception 131 2"},
        {RequestCode::Write, Crc({0x01, 0x86, 0x04}), "exception 134 4"},
        {RequestCode::ReadRawKestra, Crc({0x01, 0x83, 0x02, 0x00, 0x7B}), "not an answer: length"},
        {RequestCode::ReadCH1, Crc({0x01, 0x84, 0x02}), "not an answer: function"},
        {RequestCode::ReadCH1, Crc({0x01, 0x83}), "not an answer: length"},
        // Too short, another station, a broken frame.
        {RequestCode::ReadCH1, Crc({0x01, 0x03, 0x02, 0x00}), "not an answer: length"},
        {RequestCode::ReadRawProtocol1, Crc({0x01, 0x03}), "not an answer: length"},
        {RequestCode::ReadBaudRate, Crc({0x01, 0x03, 0x02}), "not an answer: length"},
        {RequestCode::ReadCH1, Crc({0x02, 0x03, 0x02, 0x00, 0x7B}), "not an answer: station"},
        {RequestCode::ReadCH1, {0x01, 0x03, 0x02, 0x00, 0x7B, 0x00, 0x00}, "not an answer: crc"},
        {RequestCode::ReadCH1, {}, "not an answer: crc"},
        {RequestCode::ReadCH1, {0x01}, "not an answer: crc"},
    };
    for (const Row& r : rows) {
        // Adds the frame in hex to a failure message, since many rows share the same request code.
        SCOPED_TRACE(GetHEXString(r.reply));
        EXPECT_EQ(Describe(ParseReply(r.code, RequestOf(r.code), r.reply)), r.reading)
            << "code " << CodeNumber(r.code);
    }
}

// The reset is confirmed by the key this request sent, not by any fixed key.
TEST(Readings, ResetIsConfirmedByTheKeyItsRequestSent) {
    // One echo is held against three requests that differ in key or station, so any difference in
    // outcome must come from the request.
    const Bytes echo = Crc({0x01, 0x06, 0x01, 0x09, 0x12, 0x34});
    EXPECT_EQ(ParseReply(RequestCode::ResetComm, ResetComm(1, 0x1234).request, echo),
              ParsedReply{ResetConfirmed{}});
    EXPECT_EQ(ParseReply(RequestCode::ResetComm, ResetComm(1, 0x5AA5).request, echo),
              ParsedReply{NoReading{}});
    EXPECT_EQ(ParseReply(RequestCode::ResetComm, ResetComm(0, 0x1234).request, echo),
              ParsedReply{ResetConfirmed{}});  // station 0: the module answers with its own
}

// Whatever the bytes, parsing reads only inside the frame (the sanitizers
// see to that) and never takes a value from a frame too short to hold one,
// even one with a right CRC under a request shaped to let it through.
TEST(Readings, AnyBytesUnderAnyCodeStayInsideTheFrame) {
    // The fixed seed repeats the same frames on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        Bytes frame(random() % 40);
        for (auto& b : frame)
            b = static_cast<std::uint8_t>(random());
        // A random frame would pass a 16-bit CRC about once in 65536 tries. Adding a right CRC to
        // half of them lets the checks behind it see random data too.
        if (random() % 2)
            frame = Crc(frame);
        const RequestCode code = RequestCodeOf(static_cast<std::int32_t>(random() % 70) - 2);
        ModbusRequest request = RequestOf(code);
        // Shapes the request after the frame so that station, function and count agree and parsing
        // gets further. Bit 7 is masked off because an exception reply carries the function with
        // that bit set: 01 83 04 gives function 3 and count 2. The size check protects frame[2].
        if (frame.size() > 2 && random() % 2) {
            request.station = frame[0];
            request.function = frame[1] & 0x7F;
            request.count = static_cast<std::uint16_t>(frame[2] / 2);
        }
        const ParsedReply r = ParseReply(code, request, frame);
        // Seven bytes is the least that can carry a word: station, function, byte count, two data
        // bytes and two CRC bytes. Exception replies are shorter and still give a reading, so they
        // are left out.
        if (frame.size() < 7 && !IsExceptionReply(frame)) {
            EXPECT_TRUE(std::holds_alternative<ReplyRejection>(r) ||
                        std::holds_alternative<NoReading>(r))
                << Describe(r) << " from " << GetHEXString(frame);
        }
    }
}

TEST(Readings, ReplyByteNeverReachesTheCrc) {
    // An index is valid only below the frame size minus the two CRC bytes. A 3-byte frame
    // therefore offers index 0 alone, and the 7-byte word reply ends at index 4, the low data
    // byte, with the CRC starting at 5.
    EXPECT_FALSE(ReplyByte({}, 0));
    EXPECT_FALSE(ReplyByte({0x01}, 0));
    EXPECT_FALSE(ReplyByte({0x01, 0x02}, 0));
    EXPECT_EQ(ReplyByte({0x01, 0x02, 0x03}, 0), 0x01);
    EXPECT_FALSE(ReplyByte({0x01, 0x02, 0x03}, 1));
    EXPECT_EQ(ReplyByte(WordReply(0x1234), 4), 0x34);
    EXPECT_FALSE(ReplyByte(WordReply(0x1234), 5));

    // Bit 7 of the function byte decides. The trailing zeros of the second frame are not its CRC,
    // so the helper does not check it, and data bytes of 0x83 behind a function 03 do not count.
    EXPECT_TRUE(IsExceptionReply({0x01, 0x83, 0x02, 0xC0, 0xF1}));
    EXPECT_TRUE(IsExceptionReply({0x01, 0x86, 0x00, 0x00}));
    EXPECT_FALSE(IsExceptionReply(WordReply(0x8383)));
    // A three-byte frame has no function byte; its second byte is the CRC's.
    EXPECT_FALSE(IsExceptionReply({0x01, 0x80, 0x80}));
}

}  // namespace
