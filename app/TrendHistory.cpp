/*
 * Keeps a bounded history of channel readings in time order and writes it out as CSV. Replies,
 * failures and outages each become a Row whose bit masks say which channels were asked, failed or
 * carried the error mark. They all go through Push, which stamps the join time, keeps the times
 * ordered, trims the oldest rows and then raises the added event. LowerBound depends on that
 * order.
 */
#include "app/TrendHistory.h"

#include <QDateTime>
#include <QIODevice>
#include <algorithm>

#include "device/NumberText.h"
#include "device/RegisterBlock.h"
#include "session/ChannelFeed.h"

namespace velq {

std::optional<std::pair<int, int>> TrendHistory::ChannelsOf(const ModbusRequest& request) {
    return ChannelsOfRead(request);
}

std::optional<TrendHistory::Row> TrendHistory::ReadingOf(const ModbusRequest& request,
                                                         const Bytes& reply) {
    const auto channels = ChannelsOf(request);
    if (!channels)
        return std::nullopt;
    const auto words = BlockWords(request, reply);
    if (!words)
        return std::nullopt;
    const int first = channels->first;
    Row row;
    for (std::size_t k = 0; k < words->size(); ++k) {
        const int ch = first + static_cast<int>(k);
        // The register word is reinterpreted as signed: 0xFFF6 becomes -10. A value equal to
        // kErrorMark is stored as it is and flagged in errors as well.
        const auto value = static_cast<std::int16_t>((*words)[k]);
        row.asked |= Row::Bit(ch);
        row.tenths[ch] = value;
        if (value == kErrorMark)
            row.errors |= Row::Bit(ch);
    }
    return row;
}

bool TrendHistory::AddReply(std::int64_t ms, const ModbusRequest& request, const Bytes& reply) {
    if (!ChannelsOf(request))
        return false;
    // An exception says the read failed; anything else must be exactly the
    // reply to this read, or it is not a reading.
    if (reply.size() >= 2 && reply[1] == (request.function | 0x80))
        return AddFailure(ms, request);
    auto row = ReadingOf(request, reply);
    if (!row)
        return false;
    AddReading(ms, *row);
    return true;
}

void TrendHistory::AddReading(std::int64_t ms, Row row) {
    row.ms = ms;
    Push(row);
}

bool TrendHistory::AddFailure(std::int64_t ms, const ModbusRequest& request) {
    const auto channels = ChannelsOf(request);
    if (!channels)
        return false;
    Row row;
    row.ms = ms;
    // The second number of the pair is a count, not the last channel: {2, 3} marks channels 2, 3
    // and 4.
    for (int k = 0; k < channels->second; ++k) {
        row.asked |= Row::Bit(channels->first + k);
        row.failed |= Row::Bit(channels->first + k);
    }
    Push(row);
    return true;
}

void TrendHistory::AddOutage(std::int64_t ms) {
    // An outage is recorded only after earlier rows, so the history never begins with one.
    if (m_rows.empty())
        return;
    Row row;
    row.ms = ms;
    // Sets the low kChannelCount bits, one per channel; a count of 4 would give 0x0F.
    row.asked = row.failed = static_cast<std::uint16_t>((1u << kChannelCount) - 1);
    Push(row);
}

void TrendHistory::SetReadingInterval(int intervalMs) {
    // Zero or a negative interval selects the fixed kClickJoinMs. The product is formed in 64 bits
    // so that a long interval cannot overflow int. Rows already stored keep the join time they
    // were pushed with.
    m_joinMs = intervalMs > 0 ? std::int64_t{kJoinIntervals} * intervalMs : kClickJoinMs;
}

void TrendHistory::Push(Row row) {
    row.joinMs = m_joinMs;
    // The wall clock may be set back; the rows stay in order all the same.
    if (!m_rows.empty())
        row.ms = std::max(row.ms, m_rows.back().ms);
    m_rows.push_back(row);
    // Drops from the front until both the row count and the time span are within limits. Each drop
    // shifts the remaining rows down, so an index from LowerBound does not survive a Push.
    while (m_rows.size() > kMaxRows || m_rows.back().ms - m_rows.front().ms > m_spanMs)
        m_rows.pop_front();
    m_added.Raise();
}

// Index of the first row at or after ms, or the row count when every row is earlier. For times 10,
// 20, 20, 30, asking for 20 gives 1 and asking for 31 gives 4.
std::size_t TrendHistory::LowerBound(std::int64_t ms) const {
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), ms,
                                     [](const Row& r, std::int64_t t) { return r.ms < t; });
    return static_cast<std::size_t>(it - m_rows.begin());
}

bool TrendHistory::WriteCsv(QIODevice& out) const {
    QByteArray text = "timestamp";
    for (int ch = 0; ch < kChannelCount; ++ch)
        text += ",CH" + QByteArray::number(ch + 1);
    text += "\r\n";
    for (const Row& row : m_rows) {
        // ISO text of a plain local time carries no UTC offset, so the time is first converted to
        // a fixed offset. That offset is looked up for each row, so rows on either side of a clock
        // change get their own.
        text += QDateTime::fromMSecsSinceEpoch(row.ms)
                    .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(row.ms).offsetFromUtc())
                    .toString(Qt::ISODateWithMs)
                    .toLatin1();
        for (int ch = 0; ch < kChannelCount; ++ch) {
            text += ',';
            // A channel not asked or failed leaves its field empty; the comma is already written,
            // so the columns stay aligned.
            if (!row.Has(ch) || (row.failed & Row::Bit(ch)))
                continue;
            text += QByteArray::fromStdString(ChannelValueText(row.tenths[ch]));
        }
        text += "\r\n";
    }
    // A partial write counts as failure, as does the -1 that write returns on error.
    return out.write(text) == text.size();
}

}  // namespace velq
