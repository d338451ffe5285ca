/*
 * Checks the CRC functions and the conversion between bytes and hex text. The CRC tests compare
 * GetCRC and CheckCRC with the shared vectors, then try counts that are zero, negative or longer
 * than the array. The hex tests go through tables of good and bad texts, probe the longest text
 * allowed, and end with a round trip that takes bytes to text and back in both letter cases.
 */
#include "modbus/FrameCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <random>
#include <string>

#include "tests/modbus/CrcVectors.h"

namespace velq {
namespace {

using test::CrcVectors;

std::pair<int, int> Crc(const Bytes& data, std::int16_t nums) {
    // Preset to values that differ from the results expected below, so a GetCRC that left them
    // untouched would fail the comparison.
    std::uint8_t lo = 0x5A;
    std::uint8_t hi = 0xA5;
    GetCRC(data, nums, lo, hi);
    return {lo, hi};
}

Bytes WithCrc(Bytes data, std::uint8_t lo, std::uint8_t hi) {
    data.push_back(lo);
    data.push_back(hi);
    return data;
}

TEST(FrameCodecCrc, MatchesIndependentlyCheckedVectors) {
    for (const auto& v : CrcVectors()) {
        SCOPED_TRACE(v.name);
        const auto n = static_cast<std::int16_t>(v.data.size());
        EXPECT_EQ(Crc(v.data, n), std::make_pair(int{v.crcL}, int{v.crcH}));

        const Bytes frame = WithCrc(v.data, v.crcL, v.crcH);
        EXPECT_TRUE(CheckCRC(frame, static_cast<std::int16_t>(frame.size())));
        Bytes swapped = WithCrc(v.data, v.crcH, v.crcL);
        // With two equal bytes the swapped frame would be the right one and would pass.
        if (v.crcL != v.crcH) {
            EXPECT_FALSE(CheckCRC(swapped, static_cast<std::int16_t>(swapped.size())));
        }
    }
}

// The arrays are allocated to their exact size, so a read past the end shows
// up under AddressSanitizer.
TEST(FrameCodecCrc, CountNeverReachesPastTheArray) {
    const Bytes six = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    const Bytes firstThree = {0x01, 0x03, 0x00};
    const Bytes empty;
    // 0xFF 0xFF is the starting value of the CRC, left as it is when no byte is covered.
    const std::pair<int, int> none = {0xFF, 0xFF};
    const std::pair<int, int> whole = {0x84, 0x0A};
    struct Row {
        const char* name;
        // A reference to an array declared above, which must outlive the row.
        const Bytes& data;
        std::int16_t nums;
        std::pair<int, int> expected;
    };
    // GetCRC cuts the count to the array: 7 or SHRT_MAX over six bytes gives the CRC of the six,
    // and a negative count works like 0.
    const Row rows[] = {
        {"zero covers nothing", six, 0, none},
        {"smaller covers the prefix", six, 3, Crc(firstThree, 3)},
        {"exact length", six, 6, whole},
        {"one past the end", six, 7, whole},
        {"far past the end", six, SHRT_MAX, whole},
        {"negative", six, -1, none},
        {"most negative", six, SHRT_MIN, none},
        {"empty array with a count", empty, 5, none},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Crc(r.data, r.nums), r.expected);
    }
    // Covering a prefix is not the same as covering the whole.
    EXPECT_NE(Crc(six, 3), whole);
}

TEST(FrameCodecCrc, CheckCrcCases) {
    const Bytes good = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const Bytes swapped = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x84};
    const Bytes trailing = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A, 0xEE, 0x77};
    const Bytes corrupted = {0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0x84, 0x0A};
    // 0xFF 0xFF is the CRC of nothing, so the last two bytes of any two-byte
    // array would "match" if the minimum length were not enforced.
    const Bytes ffff = {0xFF, 0xFF};
    const Bytes oneByteFrame = {0x01, 0x7E, 0x80};  // 0x01 with its CRC
    const Bytes empty;
    struct Row {
        const char* name;
        const Bytes& data;
        std::int16_t nums;
        bool expected;
    };
    // CheckCRC does not cut the count as GetCRC does: 9 over eight bytes is refused. It takes the
    // last two bytes inside the count as the CRC, so with count 10 the trailing 0xEE 0x77 is
    // compared and fails.
    const Row rows[] = {
        {"whole frame", good, 8, true},
        {"CRC bytes swapped", swapped, 8, false},
        {"payload changed", corrupted, 8, false},
        {"bytes beyond the count play no part", trailing, 8, true},
        {"count includes the trailing bytes", trailing, 10, false},
        {"count of two", good, 2, false},
        {"two bytes of the empty CRC", ffff, 2, false},
        {"shortest frame", oneByteFrame, 3, true},
        {"count zero", good, 0, false},
        {"negative count", good, -8, false},
        {"count past the end", good, 9, false},
        {"count past the end of an empty array", empty, 3, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CheckCRC(r.data, r.nums), r.expected);
    }
}

TEST(FrameCodecHex, BytesToText) {
    struct Row {
        Bytes data;
        std::string text;
    };
    // Two upper-case digits a byte, one space between bytes and none at the end.
    const Row rows[] = {
        {{0x01, 0x03, 0x00, 0x28, 0x00, 0x0C}, "01 03 00 28 00 0C"},
        {{0x05}, "05"},
        {{}, ""},
        {{0xAB, 0xFF, 0x0A, 0x10, 0x00}, "AB FF 0A 10 00"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GetHEXString(r.data), r.text);
}

TEST(FrameCodecHex, TextToBytes) {
    struct Row {
        std::string text;
        std::string delimiter;
        Bytes expected;
    };
    // Spaces around the text go away whatever the delimiter, and a piece may be one digit or carry
    // leading zeros. Its value has to fit a byte: C is 12, 00FF is 255.
    const Row rows[] = {
        {"01 03 00 28 00 0c", " ", {0x01, 0x03, 0x00, 0x28, 0x00, 0x0C}},
        {"   01 03 00 28 00 0c  ", " ", {0x01, 0x03, 0x00, 0x28, 0x00, 0x0C}},
        {"0c", " ", {12}},
        {"C", " ", {12}},
        {"00FF", " ", {255}},
        {"ff Fe fD", " ", {0xFF, 0xFE, 0xFD}},
        {"0", " ", {0}},
        {"000000001", " ", {1}},  // leading zeros only, the value is what counts
        {"01,02,A0", ",", {0x01, 0x02, 0xA0}},
        {" 01,02 ", ",", {0x01, 0x02}},
        {"01--02", "--", {0x01, 0x02}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("text \"" + r.text + "\" delimiter \"" + r.delimiter + "\"");
        const auto got = GetByteArrForHexString(r.text, r.delimiter);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, r.expected);
    }
}

TEST(FrameCodecHex, BadTextGivesNoBytesAtAll) {
    struct Row {
        std::string text;
        std::string delimiter;
    };
    // Refusal is total: no partial result comes back. 100 is hexadecimal for 256 and no byte;
    // signs and a 0x prefix, which many number parsers take, are not hex digits. The text with the
    // embedded zero needs its explicit length of 6, or the string would end at 01 and be valid.
    const Row rows[] = {
        {"01  03", " "},  // two delimiters give an empty piece
        {"01 03 00 28 00  0c", " "},
        {"1G", " "},
        {"01 03 1G", " "},  // a bad last piece drops the good ones too
        {"100", " "},
        {"01 100", " "},
        {"", " "},
        {" ", " "},
        {"      ", " "},
        {"0x01", " "},
        {"+1", " "},
        {"-1", " "},
        {"01\t03", " "},
        {"\t01 03", " "},  // only the space is trimmed
        {"01 03\r\n", " "},
        {"01,,02", ","},
        {"01,02,", ","},
        {",01", ","},
        {"01, 02", ","},  // the inner space is part of the piece
        {"01 02", ""},
        {std::string("01\0 02", 6), " "},
        {"01 \xE3\x80\x80", " "},  // full-width space
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("text \"" + r.text + "\" delimiter \"" + r.delimiter + "\"");
        EXPECT_FALSE(GetByteArrForHexString(r.text, r.delimiter).has_value());
    }
}

// Counts are 16-bit: the longest text is one whose bytes a count can still cover.
TEST(FrameCodecHex, PieceCountStaysWithinSixteenBits) {
    auto textOf = [](std::size_t pieces) {
        std::string s;
        for (std::size_t i = 0; i < pieces; ++i)
            s += i ? " 7F" : "7F";
        return s;
    };
    // 32767 pieces are the most an int16_t count can express; one more is refused instead of
    // wrapping to a negative count.
    const auto longest = GetByteArrForHexString(textOf(SHRT_MAX), " ");
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->size(), static_cast<std::size_t>(SHRT_MAX));
    EXPECT_FALSE(GetByteArrForHexString(textOf(SHRT_MAX + 1), " ").has_value());
}

TEST(FrameCodecHex, AnyByteArrayRoundTrips) {
    const unsigned seed = 20240607;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 300);
    for (int iteration = 0; iteration < 500; ++iteration) {
        // The first 256 rounds are single bytes, the other 244 have 1 to 300 random bytes. Length
        // 0 stays out, because empty text does not convert back and the size formula below would
        // wrap around.
        Bytes data(static_cast<std::size_t>(iteration < 256 ? 1 : length(rng)));
        if (iteration < 256)
            data[0] = static_cast<std::uint8_t>(iteration);  // every single byte value once
        else
            for (auto& b : data)
                b = static_cast<std::uint8_t>(byte(rng));
        SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(iteration));

        const std::string text = GetHEXString(data);
        // Two digits a byte and a space between bytes: 4 bytes give 11 characters.
        ASSERT_EQ(text.size(), data.size() * 3 - 1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Positions 2, 5, 8 and so on are the spaces; the rest must be upper-case hex digits.
            if (i % 3 == 2)
                ASSERT_EQ(text[i], ' ');
            else
                ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])) ||
                            (text[i] >= 'A' && text[i] <= 'F'))
                    << text;
        }
        const auto back = GetByteArrForHexString(text, " ");
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(*back, data);

        // Output is upper case, but input is accepted in either.
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto backLower = GetByteArrForHexString(lower, " ");
        ASSERT_TRUE(backLower.has_value()) << lower;
        ASSERT_EQ(*backLower, data);
    }
}

}  // namespace
}  // namespace velq
