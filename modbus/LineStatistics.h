#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "modbus/ReplyMatch.h"

namespace velq {

// How one request ended, as the statistics count it.
struct RequestOutcome {
    enum class Kind { Answered, Exception, NoAnswer, Rejected, Unfinished, SendFailed };
    std::uint8_t station = 0;  // the station the request went to
    Kind kind = Kind::Answered;
    ReplyFault fault = ReplyFault::None;  // for Rejected
    std::uint8_t exceptionCode = 0;       // for Exception
    // From the request's last byte on the line to the reply's first byte.
    std::optional<std::int32_t> replyMs;
};

// What the line did, per station: requests and how they ended, reply times,
// and the patterns worth a hint once there are enough requests to go by.
class LineStatistics {
  public:
    // Reply times kept per station for the percentiles: the latest ones.
    static constexpr std::size_t kReplyTimesKept = 4096;
    // A hint needs at least this many requests.
    static constexpr std::uint64_t kHintMinRequests = 10;

    struct Station {
        std::uint64_t requests = 0;
        // Replies taken, the module's exception replies among them.
        std::uint64_t answered = 0;
        std::uint64_t noAnswer = 0;
        std::uint64_t crc = 0;
        // Rejected for another station, function, length or register.
        std::array<std::uint64_t, 4> mismatch{};
        std::uint64_t unfinished = 0;
        std::uint64_t sendFailed = 0;
        // Requests given up for no answer whose reply came after all.
        std::uint64_t late = 0;
        std::map<int, std::uint64_t> exceptions;  // code -> count
        std::deque<std::int32_t> replyMs;

        std::uint64_t Mismatches() const;
        // The p-th percentile (0..100) of the kept reply times, nearest rank.
        std::optional<std::int32_t> ReplyPercentile(double p) const;
        void Merge(const Station& other);
    };

    enum class Hint {
        AllSilent,     // not one byte came back
        MostlyCrc,     // most replies fail their CRC
        OtherStation,  // another station answers
        Late,          // replies come after the time-out
    };

    void Add(const RequestOutcome& outcome);
    // A request given up for no answer was answered after all.
    void AddLate(std::uint8_t station);
    void Clear() { m_stations.clear(); }

    const std::map<int, Station>& Stations() const { return m_stations; }
    Station Total() const;
    // The hints for the whole line, and for one station's counts.
    std::vector<Hint> Hints() const;
    static std::vector<Hint> HintsOf(const Station& counts);

    // The index of a fault in Station::mismatch; -1 for one that is no mismatch.
    static int MismatchIndex(ReplyFault fault);

  private:
    std::map<int, Station> m_stations;
};

}  // namespace velq
