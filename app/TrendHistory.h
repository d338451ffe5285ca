#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "device/RegisterMap.h"
#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"
#include "serial/Event.h"

class QIODevice;

namespace velq {

// The channel readings of a session, for the trend window and its CSV file.
// One row per reading: the channels it asked for, each with its value in
// tenths or a gap (the error mark, or a read that failed). Rows are kept in
// time order; the oldest go once the history holds more than its span.
class TrendHistory {
  public:
    struct Row {
        std::int64_t ms = 0;       // wall-clock time, ms since the epoch
        std::uint16_t asked = 0;   // bit ch: this row is about channel ch
        std::uint16_t errors = 0;  // bit ch: the module sent the error mark
        std::uint16_t failed = 0;  // bit ch: the read got no usable reply
        std::array<std::int16_t, kChannelCount> tenths{};
        // The longest time back to a channel's previous reading that its line
        // still bridges; readings further apart are drawn unjoined.
        std::int64_t joinMs = kClickJoinMs;

        bool Has(int ch) const { return asked & Bit(ch); }
        // A gap breaks the channel's line; a valid value is drawn.
        bool Gap(int ch) const { return Has(ch) && ((errors | failed) & Bit(ch)); }
        bool Valid(int ch) const { return Has(ch) && !Gap(ch); }
        static std::uint16_t Bit(int ch) { return static_cast<std::uint16_t>(1u << ch); }
    };

    // Readings taken by clicks are joined up to this far apart; continuous
    // readings up to three of their intervals.
    static constexpr std::int64_t kClickJoinMs = 5000;
    static constexpr int kJoinIntervals = 3;

    // Two hours at one reading a second, whatever the rate.
    static constexpr std::int64_t kDefaultSpanMs = 2 * 3600 * 1000;
    static constexpr std::size_t kMaxRows = 100000;

    explicit TrendHistory(std::int64_t spanMs = kDefaultSpanMs) : m_spanMs(spanMs) {}

    // An accepted reply to a read of channel values (function 03 at the
    // channel registers); any other request or reply is not a reading and is
    // ignored. True when a row was added.
    bool AddReply(std::int64_t ms, const ModbusRequest& request, const Bytes& reply);
    // A reading already taken out of its reply by ReadingOf.
    void AddReading(std::int64_t ms, Row row);
    // A read of channel values that ended without a usable reply.
    bool AddFailure(std::int64_t ms, const ModbusRequest& request);
    // The line was gone for a while (the port lost): every channel's line
    // breaks here. Nothing is added to an empty history.
    void AddOutage(std::int64_t ms);

    // The readings from now on come every intervalMs (continuous reading),
    // or, with 0, when the operator clicks.
    void SetReadingInterval(int intervalMs);

    const std::deque<Row>& Rows() const { return m_rows; }
    bool Empty() const { return m_rows.empty(); }
    // The first row at or after ms.
    std::size_t LowerBound(std::int64_t ms) const;
    void Clear() { m_rows.clear(); }

    // A row was added.
    Event<>& Added() { return m_added; }

    // timestamp,CH1,...,CH12: local ISO 8601 time with milliseconds and its
    // offset; values as the window shows them, "错误" for the error mark,
    // empty where the row has no value.
    bool WriteCsv(QIODevice& out) const;

    // The reading an accepted reply to a read of channel values carries;
    // nothing for any other request or reply (an exception among them).
    static std::optional<Row> ReadingOf(const ModbusRequest& request, const Bytes& reply);

    // The channels a request reads, as first channel and count; nothing for
    // a request that is not a read of channel values.
    static std::optional<std::pair<int, int>> ChannelsOf(const ModbusRequest& request);

  private:
    void Push(Row row);

    std::int64_t m_spanMs;
    std::int64_t m_joinMs = kClickJoinMs;
    std::deque<Row> m_rows;
    Event<> m_added;
};

}  // namespace velq
