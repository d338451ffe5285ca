/*
 * Plays timed pieces of bytes into BusFramer and checks which events come out: pairs, broadcasts,
 * missing replies, CRC errors, orphans and noise. Small helpers build frames and cut them into
 * pieces, Hear feeds the pieces and closes with Finish, and KindsOf turns the events into a short
 * text to compare. A table of streams covers cutting and pairing; the tests after it look at reply
 * time, split frames, time-outs, counters and long random input. The tests supply the arrival
 * times themselves.
 */
#include "modbus/BusFramer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "modbus/FrameCodec.h"
#include "tests/support/Frames.h"

namespace velq {
namespace {

using Kind = HeardEvent::Kind;

// The framer's times are in microseconds, so 12 * kMs is 12 ms.
constexpr std::int64_t kMs = 1000;

Bytes Read(std::uint8_t station, std::uint8_t function, std::uint16_t address,
           std::uint16_t count) {
    return WithCRC(RequestBytes({station, function, address, count, {}}));
}

// A device answers function 0x06 by repeating the request, so the tests feed the same Write frame
// twice to get a pair.
Bytes Write(std::uint8_t station, std::uint16_t address, std::uint16_t value) {
    return WithCRC(RequestBytes({station, 0x06, address, 1, {value}}));
}

Bytes WriteMany(std::uint8_t station, std::uint16_t address, std::vector<std::uint16_t> values) {
    const auto n = static_cast<std::uint16_t>(values.size());
    return WithCRC(RequestBytes({station, 0x10, address, n, std::move(values)}));
}

// An exception reply carries the request's function with the top bit set: 0x06 becomes 0x86.
Bytes Exception(std::uint8_t station, std::uint8_t function, std::uint8_t code) {
    return WithCRC({station, static_cast<std::uint8_t>(function | 0x80), code});
}

// XOR with a nonzero value always changes the last byte, so the CRC cannot hold while length and
// contents stay as they were. The frame must not be empty.
Bytes BadCrc(Bytes frame) {
    frame.back() ^= 0x5A;
    return frame;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Chunk {
    Bytes bytes;
    std::int64_t atUs;
};

// Cuts a stream into pieces of `size` bytes, `everyUs` apart, as a USB
// adapter hands them over.
std::vector<Chunk> Bunched(const Bytes& all, std::size_t size, std::int64_t startUs,
                           std::int64_t everyUs) {
    std::vector<Chunk> out;
    // The time of a piece comes from the number of pieces already stored: 20 bytes cut by 16 give
    // 16 bytes at startUs and 4 at startUs + everyUs. With a size of 0 the loop would never end.
    for (std::size_t i = 0; i < all.size(); i += size) {
        const std::size_t end = std::min(all.size(), i + size);
        out.push_back({Bytes(all.begin() + static_cast<std::ptrdiff_t>(i),
                             all.begin() + static_cast<std::ptrdiff_t>(end)),
                       startUs + static_cast<std::int64_t>(out.size()) * everyUs});
    }
    return out;
}

std::vector<HeardEvent> Hear(const std::vector<Chunk>& chunks, BusFramer& framer) {
    std::vector<HeardEvent> all;
    auto take = [&](std::vector<HeardEvent> events) {
        for (auto& e : events)
            all.push_back(std::move(e));
    };
    for (const auto& c : chunks)
        take(framer.Feed(c.bytes, c.atUs));
    // Finish settles what is still open; without it a last request with no reply, as in
    // lost_reply_at_the_end, would not show up. The framer stays with the caller, who can read its
    // counts afterwards.
    take(framer.Finish());
    return all;
}

std::string KindsOf(const std::vector<HeardEvent>& events) {
    std::string s;
    for (const auto& e : events) {
        if (!s.empty())
            s += ' ';
        switch (e.kind) {
            case Kind::Pair:
                s += "pair";
                break;
            case Kind::Broadcast:
                s += "broadcast";
                break;
            case Kind::NoReply:
                s += "noreply";
                break;
            case Kind::CrcError:
                s += "crc";
                break;
            case Kind::Orphan:
                s += "orphan";
                break;
            case Kind::Noise:
                s += "noise";
                break;
        }
    }
    return s;
}

struct StreamCase {
    // Becomes part of the test's name, so it holds letters, digits and underscores and must not
    // repeat.
    const char* name;
    std::vector<Chunk> chunks;
    std::string kinds;
};

class BusFramerStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(BusFramerStreams, CutsAndPairs) {
    BusFramerOptions options;
    options.splitGapUs = 20 * kMs;
    BusFramer framer(options);
    const auto events = Hear(GetParam().chunks, framer);
    EXPECT_EQ(KindsOf(events), GetParam().kinds);
}

const Bytes kReadCh = Read(5, 0x04, 0x0000, 12);
// Twelve registers make 29 bytes: station, function, byte count, 24 data bytes and two CRC bytes.
const Bytes kReadChReply = ReadReply(5, 0x04, {412, 733, 56, 0x8000, 1, 2, 3, 4, 5, 6, 7, 8});
const Bytes kWrite = Write(5, 0x0012, 800);

// The expected text also fixes what is not reported. A reply with a bad CRC closes its request, so
// no noreply follows the crc; a reply from another station does not, so the request stays open and
// gives noreply after the orphan. The 16-byte case cuts 68 bytes into five pieces, so frames run
// across piece borders.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusFramerStreams,
    testing::Values(
        StreamCase{
            "clean_pairs",
            {{kReadCh, 0}, {kReadChReply, 12 * kMs}, {kWrite, 100 * kMs}, {kWrite, 110 * kMs}},
            "pair pair"},
        StreamCase{"noise_before_request",
                   {{{0xFF, 0x05, 0x37, 0x00}, 0}, {kReadCh, 50 * kMs}, {kReadChReply, 60 * kMs}},
                   "noise pair"},
        // The noise sticks to the request's first byte: the search still
        // finds the request behind it.
        StreamCase{"noise_glued_to_request",
                   {{Cat({{0x05, 0x04, 0x01}, kReadCh}), 0}, {kReadChReply, 10 * kMs}},
                   "noise pair"},
        StreamCase{"noise_between_request_and_reply",
                   {{kReadCh, 0}, {Cat({{0x00, 0xE0}, kReadChReply}), 10 * kMs}},
                   "noise pair"},
        StreamCase{"bad_crc_reply",
                   {{kReadCh, 0},
                    {BadCrc(kReadChReply), 10 * kMs},
                    {kReadCh, 500 * kMs},
                    {kReadChReply, 510 * kMs}},
                   "crc pair"},
        StreamCase{"noise_then_bad_crc_reply",
                   {{kReadCh, 0},
                    {Cat({{0x77, 0x05}, BadCrc(kReadChReply)}), 10 * kMs},
                    {kWrite, 500 * kMs},
                    {kWrite, 510 * kMs}},
                   "noise crc pair"},
        StreamCase{"bad_crc_request",
                   {{BadCrc(kReadCh), 0}, {kWrite, 300 * kMs}, {kWrite, 310 * kMs}},
                   "crc pair"},
        StreamCase{"reply_with_no_request",
                   {{kReadChReply, 0}, {kWrite, 100 * kMs}, {kWrite, 110 * kMs}},
                   "orphan pair"},
        StreamCase{"lost_reply_then_retry",
                   {{kReadCh, 0}, {kReadCh, 1500 * kMs}, {kReadChReply, 1510 * kMs}},
                   "noreply pair"},
        StreamCase{"lost_reply_at_the_end", {{kReadCh, 0}}, "noreply"},
        StreamCase{"another_station_asked_before_the_reply",
                   {{kReadCh, 0},
                    {Read(7, 0x03, 0x0040, 1), 200 * kMs},
                    {ReadReply(7, 0x03, {7}), 210 * kMs}},
                   "noreply pair"},
        StreamCase{"exception_reply", {{kWrite, 0}, {Exception(5, 0x06, 0x02), 8 * kMs}}, "pair"},
        StreamCase{
            "broadcast_write_then_read",
            {{WriteMany(0, 0x0012, {1, 2}), 0}, {kReadCh, 100 * kMs}, {kReadChReply, 110 * kMs}},
            "broadcast pair"},
        StreamCase{
            "reply_to_another_station_is_no_answer",
            {{kReadCh, 0}, {ReadReply(6, 0x04, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 10 * kMs}},
            "orphan noreply"},
        StreamCase{"bunched_16_bytes_every_16_ms",
                   Bunched(Cat({kReadCh, kReadChReply, kWrite, kWrite, Read(5, 0x03, 0x0030, 1),
                                ReadReply(5, 0x03, {5})}),
                           16, 0, 16 * kMs),
                   "pair pair pair"},
        StreamCase{"one_byte_at_a_time", Bunched(Cat({kReadCh, kReadChReply}), 1, 0, 1 * kMs),
                   "pair"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(BusFramer, PairCarriesBothFramesAndTheReplyTime) {
    BusFramer framer;
    auto events = framer.Feed(kReadCh, 1000);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(framer.Waiting());
    events = framer.Feed(kReadChReply, 13'500);
    ASSERT_EQ(events.size(), 1u);
    const HeardEvent& e = events[0];
    EXPECT_EQ(e.kind, Kind::Pair);
    ASSERT_TRUE(e.request);
    EXPECT_EQ(e.request->station, 5);
    EXPECT_EQ(e.request->function, 0x04);
    EXPECT_EQ(e.request->count, 12);
    EXPECT_EQ(e.requestFrame.bytes, kReadCh);
    EXPECT_EQ(e.replyFrame.bytes, kReadChReply);
    // From 1000 to 13'500 microseconds is 12'500, which is 12.5 ms.
    EXPECT_DOUBLE_EQ(e.ReplyMs(), 12.5);
    EXPECT_FALSE(e.IsException());
    EXPECT_FALSE(framer.Waiting());
}

TEST(BusFramer, ReplyInTwoPiecesIsPairedAndMarkedSplit) {
    BusFramerOptions options;
    // The two pieces lie 150 ms apart, well past the pause that separates frames at 9600 baud. The
    // framer must join them all the same and note the gap in split.
    options.splitGapUs = FramePauseUs(9600);
    BusFramer framer(options);
    const Bytes first(kReadChReply.begin(), kReadChReply.begin() + 10);
    const Bytes rest(kReadChReply.begin() + 10, kReadChReply.end());
    auto events = Hear({{kReadCh, 0}, {first, 10 * kMs}, {rest, 160 * kMs}}, framer);
    ASSERT_EQ(KindsOf(events), "pair");
    EXPECT_TRUE(events[0].replyFrame.split);
    EXPECT_FALSE(events[0].requestFrame.split);
    EXPECT_EQ(framer.counts().splits, 1u);
}

TEST(BusFramer, TickSettlesATimeOutWithoutNewBytes) {
    BusFramerOptions options;
    options.replyTimeoutUs = 300 * kMs;
    BusFramer framer(options);
    EXPECT_TRUE(framer.Feed(kReadCh, 0).empty());
    // 200 ms is inside the 300 ms limit and settles nothing; the Tick at 400 ms is past it.
    EXPECT_TRUE(framer.Tick(200 * kMs).empty());
    const auto events = framer.Tick(400 * kMs);
    EXPECT_EQ(KindsOf(events), "noreply");
    // A reply after the time-out answers nothing.
    EXPECT_EQ(KindsOf(framer.Feed(kReadChReply, 450 * kMs)), "orphan");
}

TEST(BusFramer, UnfinishedFrameIsGivenUpAfterTheTimeOut) {
    BusFramerOptions options;
    options.replyTimeoutUs = 300 * kMs;
    BusFramer framer(options);
    // Looks like the start of a request to station 5 and never ends.
    EXPECT_TRUE(framer.Feed({0x05, 0x03, 0x00}, 0).empty());
    // A read request is 8 bytes long, so the framer holds these three until the time-out and then
    // counts them all as noise.
    const auto events = framer.Tick(400 * kMs);
    EXPECT_EQ(KindsOf(events), "noise");
    EXPECT_EQ(framer.counts().noiseBytes, 3u);
}

// A line that never falls quiet and never carries a frame (a listener at the
// wrong rate) is told as noise as it comes, in bounded pieces, not held until
// a silence that never comes.
TEST(BusFramer, NoiseOnALineThatNeverFallsQuietIsToldInBoundedPieces) {
    BusFramer framer;
    std::size_t told = 0;
    std::size_t largest = 0;
    for (int k = 0; k < 100; ++k) {
        for (const HeardEvent& e : framer.Feed(Bytes(1000, 0x00), k * kMs)) {
            EXPECT_EQ(e.kind, HeardEvent::Kind::Noise);
            told += e.replyFrame.bytes.size();
            largest = std::max(largest, e.replyFrame.bytes.size());
        }
    }
    // Finish is not called, so up to 4096 of the 100'000 bytes may still be held back. The counter
    // covers the bytes already told, not those held.
    EXPECT_GE(told, 100'000u - 4096u);
    EXPECT_LE(largest, 4096u);
    EXPECT_EQ(framer.counts().noiseBytes, told);
}

TEST(BusFramer, CountsWhatItSaw) {
    BusFramer framer;
    Hear({{{0xFF, 0xFE}, 0},
          {kReadCh, 100 * kMs},
          {kReadChReply, 110 * kMs},
          {kWrite, 200 * kMs},
          {Exception(5, 0x06, 0x03), 210 * kMs},
          {kReadCh, 300 * kMs},
          {BadCrc(kReadChReply), 310 * kMs},
          {kReadCh, 2000 * kMs}},
         framer);
    // An exception reply forms a pair too, so it counts in both. The six frames are those with a
    // valid CRC: three reads, a read reply, a write and an exception. The damaged reply goes to
    // crcErrors, and the read it followed is not a noReply; that one is the last read, settled by
    // Finish.
    const auto& c = framer.counts();
    EXPECT_EQ(c.pairs, 2u);
    EXPECT_EQ(c.exceptions, 1u);
    EXPECT_EQ(c.crcErrors, 1u);
    EXPECT_EQ(c.noReply, 1u);
    EXPECT_EQ(c.noiseRuns, 1u);
    EXPECT_EQ(c.noiseBytes, 2u);
    EXPECT_EQ(c.frames, 6u);
}

// Random bytes hold no frames: whatever is cut from them must have come
// from bytes that were put there.
TEST(BusFramer, RandomBytesGiveNoInventedFrames) {
    std::mt19937 rng(34);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes noise(50'000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(byte(rng));
    BusFramer framer;
    std::vector<Chunk> chunks = Bunched(noise, 64, 0, 5 * kMs);
    const auto events = Hear(chunks, framer);
    // A 16-bit CRC holds by chance about once in 65536 tries, so this zero belongs to the fixed
    // seed and size; another seed may turn up a real match.
    EXPECT_EQ(framer.counts().frames, 0u);
    for (const auto& e : events)
        EXPECT_TRUE(e.kind == Kind::Noise || e.kind == Kind::CrcError)
            << KindsOf(std::vector<HeardEvent>{e});
    // Every byte is accounted for as skipped.
    std::size_t skipped = 0;
    // Noise and CRC errors carry their bytes in replyFrame, so the sum must come to 50'000 with
    // nothing lost or told twice.
    for (const auto& e : events)
        skipped += e.replyFrame.bytes.size();
    EXPECT_EQ(skipped, noise.size());
}

// Real traffic inside random bytes: the pairs are found and nothing else is.
TEST(BusFramer, PairsSurviveInsideNoise) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes all;
    for (int i = 0; i < 200; ++i) {
        // Each round is 24 bytes: 7 random, 8 of request and 9 of reply. Cut by 32 below, frames
        // can lie across two pieces.
        for (int n = 0; n < 7; ++n)
            all.push_back(static_cast<std::uint8_t>(byte(rng)));
        const Bytes req = Read(5, 0x03, static_cast<std::uint16_t>(i), 2);
        const Bytes rep = ReadReply(5, 0x03, {static_cast<std::uint16_t>(i), 1});
        all.insert(all.end(), req.begin(), req.end());
        all.insert(all.end(), rep.begin(), rep.end());
    }
    BusFramer framer;
    const auto events = Hear(Bunched(all, 32, 0, 16 * kMs), framer);
    std::size_t pairs = 0;
    for (const auto& e : events) {
        if (e.kind != Kind::Pair)
            continue;
        ASSERT_TRUE(e.request);
        // The round number was sent as address and first value, so pairs must come out in round
        // order with none missing or doubled.
        EXPECT_EQ(e.request->address, pairs);
        // Index 4 is the low byte of the first register, after station, function, byte count and
        // high byte.
        EXPECT_EQ(e.replyFrame.bytes[4], pairs & 0xFF);
        ++pairs;
    }
    EXPECT_EQ(pairs, 200u);
    // A request swallowed by the noise before it would leave its reply here as an orphan.
    EXPECT_EQ(framer.counts().orphans, 0u);
    EXPECT_EQ(framer.counts().broadcasts, 0u);
}

}  // namespace
}  // namespace velq
