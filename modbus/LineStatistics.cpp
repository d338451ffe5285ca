/*
 * Sorts finished Modbus requests into counters per station and derives reply-time percentiles and
 * line hints from them. Add and AddLate write to the map of stations, which creates a zeroed entry
 * at a station's first mention. The readers compute afresh from it: Total merges the stations into
 * a temporary record, and Hints runs the same thresholds on that sum that HintsOf applies to a
 * single station.
 */
#include "modbus/LineStatistics.h"

#include <algorithm>
#include <cmath>

namespace velq {

// These numbers are positions in Station::mismatch, and HintsOf reads position 0 directly as the
// wrong-station count. Renumbering means changing both places, and a further index needs a larger
// array.
int LineStatistics::MismatchIndex(ReplyFault fault) {
    switch (fault) {
        case ReplyFault::Station:
            return 0;
        case ReplyFault::Function:
            return 1;
        case ReplyFault::Length:
            return 2;
        case ReplyFault::Register:
            return 3;
        case ReplyFault::None:
        case ReplyFault::Crc:
        case ReplyFault::Transaction:  // another transaction's reply, not this one's fault
            break;
    }
    return -1;
}

std::uint64_t LineStatistics::Station::Mismatches() const {
    std::uint64_t n = 0;
    for (std::uint64_t m : mismatch)
        n += m;
    return n;
}

std::optional<std::int32_t> LineStatistics::Station::ReplyPercentile(double p) const {
    if (replyMs.empty())
        return std::nullopt;
    // Works on a copy because nth_element reorders its range, while the kept times must stay
    // oldest first for Add to drop the right one.
    std::vector<std::int32_t> sorted(replyMs.begin(), replyMs.end());
    const auto n = sorted.size();
    // Nearest rank: the smallest value with at least p % of them at or below it.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(n)));
    // p = 0 gives rank 0, which would index before the start, so it is raised to 1, the minimum.
    // With 5 times and p = 50, 2.5 rounds up to rank 3, the third smallest.
    rank = std::clamp<std::size_t>(rank, 1, n);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                     sorted.end());
    return sorted[rank - 1];
}

// Each counter in Station needs its line here, or Total and the line-wide hints miss it. The reply
// times are appended without trimming, so a merged record can hold more than kReplyTimesKept.
void LineStatistics::Station::Merge(const Station& o) {
    requests += o.requests;
    answered += o.answered;
    noAnswer += o.noAnswer;
    crc += o.crc;
    for (std::size_t i = 0; i < mismatch.size(); ++i)
        mismatch[i] += o.mismatch[i];
    unfinished += o.unfinished;
    sendFailed += o.sendFailed;
    late += o.late;
    for (const auto& [code, count] : o.exceptions)
        exceptions[code] += count;
    replyMs.insert(replyMs.end(), o.replyMs.begin(), o.replyMs.end());
}

void LineStatistics::Add(const RequestOutcome& outcome) {
    Station& s = m_stations[outcome.station];
    ++s.requests;
    switch (outcome.kind) {
        case RequestOutcome::Kind::Answered:
            ++s.answered;
            break;
        case RequestOutcome::Kind::Exception:
            // An exception reply counts in both answered and exceptions, so adding the two would
            // count it twice.
            ++s.answered;
            ++s.exceptions[outcome.exceptionCode];
            break;
        case RequestOutcome::Kind::NoAnswer:
            ++s.noAnswer;
            break;
        case RequestOutcome::Kind::Rejected:
            if (const int i = MismatchIndex(outcome.fault); i >= 0)
                ++s.mismatch[static_cast<std::size_t>(i)];
            else
                ++s.crc;
            break;
        case RequestOutcome::Kind::Unfinished:
            ++s.unfinished;
            break;
        case RequestOutcome::Kind::SendFailed:
            ++s.sendFailed;
            break;
    }
    // A reply time is known only for what the request's own answer began.
    if (outcome.replyMs && (outcome.kind == RequestOutcome::Kind::Answered ||
                            outcome.kind == RequestOutcome::Kind::Exception)) {
        // Negative times are stored as 0. The size is tested after each push, so the 4097th time
        // pushes out the oldest.
        s.replyMs.push_back(std::max<std::int32_t>(0, *outcome.replyMs));
        if (s.replyMs.size() > kReplyTimesKept)
            s.replyMs.pop_front();
    }
}

// Leaves requests and noAnswer as they are: late is an extra mark on a request, not another way
// for it to end.
void LineStatistics::AddLate(std::uint8_t station) {
    ++m_stations[station].late;
}

LineStatistics::Station LineStatistics::Total() const {
    Station total;
    for (const auto& [station, s] : m_stations)
        total.Merge(s);
    return total;
}

std::vector<LineStatistics::Hint> LineStatistics::Hints() const {
    return HintsOf(Total());
}

std::vector<LineStatistics::Hint> LineStatistics::HintsOf(const Station& t) {
    std::vector<Hint> hints;
    // Requests that went out on the line; a failed write says nothing of it.
    const std::uint64_t sent = t.requests - t.sendFailed;
    // Too few requests give an empty list, the same result as a line with nothing to report.
    if (sent < kHintMinRequests)
        return hints;
    const std::uint64_t replies = t.answered + t.crc + t.Mismatches() + t.unfinished;
    // A late reply still proves that something answers, so it rules out silence even when no
    // request got its reply in time.
    if (replies == 0 && t.late == 0)
        hints.push_back(Hint::AllSilent);
    // Strictly more than half: of 10 sent, 5 CRC failures give no hint and 6 do. Multiplying
    // avoids the rounding of an integer division.
    if (t.crc * 2 > sent)
        hints.push_back(Hint::MostlyCrc);
    // A CRC-correct reply from a station that was not asked cannot be line
    // noise: one in twenty is a pattern.
    if (t.mismatch[0] > 0 && t.mismatch[0] * 20 >= sent)
        hints.push_back(Hint::OtherStation);
    // From one in ten upwards: 30 sent need 3 late replies.
    if (t.late > 0 && t.late * 10 >= sent)
        hints.push_back(Hint::Late);
    return hints;
}

}  // namespace velq
