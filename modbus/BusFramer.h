#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

namespace velq {

// Cuts the bytes heard on a line another master polls into requests and
// replies, and pairs each reply with its request. A frame is known by its
// station, its function, the length that function implies and its CRC; a
// byte that starts nothing valid is skipped and the search goes on from the
// next one. Pauses never cut: USB adapters bunch bytes, so a pause only marks
// a frame that came in pieces.
//
// Times are microseconds on any clock the caller keeps; each chunk fed
// carries the time it arrived.

struct HeardFrame {
    Bytes bytes;
    std::int64_t firstUs = 0;
    std::int64_t lastUs = 0;
    // A pause longer than BusFramerOptions::splitGapUs inside the frame.
    bool split = false;
};

struct HeardEvent {
    enum class Kind {
        Pair,       // a request and its reply (possibly an exception reply)
        Broadcast,  // a write to station 0, which no one answers
        NoReply,    // a request with no reply within the time-out
        CrcError,   // a frame of the right shape whose CRC fails
        Orphan,     // a good reply with no request before it
        Noise,      // bytes that start no frame
    };
    Kind kind = Kind::Noise;
    // Pair, Broadcast, NoReply; CrcError when the bad frame answered a request.
    std::optional<ModbusRequest> request;
    HeardFrame requestFrame;
    // Pair, Orphan; CrcError and Noise: the bytes concerned.
    HeardFrame replyFrame;
    // Orphan: the request that was waiting for its reply when this came,
    // which it does not answer (another station, function or length).
    std::optional<ModbusRequest> waiting;

    bool IsException() const {
        return replyFrame.bytes.size() >= 2 && (replyFrame.bytes[1] & 0x80);
    }
    // Pair: from the request's last byte to the reply's first, in milliseconds.
    double ReplyMs() const { return (replyFrame.firstUs - requestFrame.lastUs) / 1000.0; }
};

struct BusFramerOptions {
    // A request unanswered this long after its last byte had no reply; an
    // unfinished frame that long after its first byte is given up.
    std::int64_t replyTimeoutUs = 1'000'000;
    // A gap inside a frame longer than this marks it split (at least the
    // 3.5-character pause of the line; larger when the adapter bunches).
    std::int64_t splitGapUs = 4'000;
};

// The 3.5-character pause at baud (11 bits a character), in microseconds.
std::int64_t FramePauseUs(int baud);

class BusFramer {
  public:
    struct Counts {
        std::uint64_t pairs = 0;
        std::uint64_t exceptions = 0;  // pairs whose reply is an exception
        std::uint64_t broadcasts = 0;
        std::uint64_t noReply = 0;
        std::uint64_t crcErrors = 0;
        std::uint64_t orphans = 0;
        std::uint64_t noiseRuns = 0;
        std::uint64_t noiseBytes = 0;
        std::uint64_t splits = 0;  // frames that came in pieces
        std::uint64_t frames = 0;  // requests and replies with a good CRC
    };

    explicit BusFramer(BusFramerOptions options = {});

    // Takes a chunk that arrived at atUs (not before the previous one).
    std::vector<HeardEvent> Feed(const Bytes& chunk, std::int64_t atUs);
    // Time passed with no bytes: settles time-outs and unfinished frames.
    std::vector<HeardEvent> Tick(std::int64_t nowUs);
    // The stream ended: everything still open is settled.
    std::vector<HeardEvent> Finish();

    const Counts& counts() const { return m_counts; }
    // A request still waiting for its reply.
    bool Waiting() const { return m_pending.has_value(); }

  private:
    enum class Try { No, Wait, BadCrc, Found };
    struct Candidate {
        Try result = Try::No;
        std::size_t length = 0;
    };
    struct Pending {
        ModbusRequest request;
        HeardFrame frame;
    };

    Candidate PendingReplyAt() const;
    Candidate RequestAt() const;
    Candidate OrphanReplyAt() const;
    void Scan(std::int64_t nowUs, bool finishing, std::vector<HeardEvent>& out);
    void ExpireBefore(std::int64_t atUs, std::vector<HeardEvent>& out);
    void FlushNoise(bool replyCame, std::vector<HeardEvent>& out);
    HeardFrame TakeFrame(std::size_t length);
    void Skip();

    BusFramerOptions m_options;
    Bytes m_bytes;
    std::vector<std::int64_t> m_times;
    std::int64_t m_lastUs = 0;
    std::optional<Pending> m_pending;

    // The run of bytes skipped since the last frame, and the length of a
    // frame of the right shape but a bad CRC that started the run.
    HeardFrame m_noise;
    std::size_t m_badCrcAt = 0;  // where in the run it starts
    std::size_t m_badCrcLength = 0;
    bool m_badCrcIsReply = false;

    Counts m_counts;
};

}  // namespace velq
