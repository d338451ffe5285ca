/*
 * Publishes each finished channel read as either values or a gap. Two event sources are combined:
 * Sent remembers the channel read now on the line, and the module's Finished decides what became
 * of it. Answers and exceptions are matched by the request in the outcome, other failures by the
 * remembered frame. Sent must therefore come before the failure it explains.
 */
#include "session/ChannelFeed.h"

#include <QDateTime>

#include "device/ModuleCycle.h"
#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"
#include "modbus/ReplyMatch.h"
#include "modbus/RequestCycle.h"

namespace velq {

// Gives a zero-based first channel: a read of 3 registers starting 2 past ChannelValue yields {2,
// 3}. A span that runs past the last channel is refused whole, not cut short.
std::optional<std::pair<int, int>> ChannelsOfRead(const ModbusRequest& request) {
    if (request.function != fn::ReadHolding || request.count < 1)
        return std::nullopt;
    if (request.address < reg::ChannelValue)
        return std::nullopt;
    const int first = request.address - reg::ChannelValue;
    if (first + request.count > kChannelCount)
        return std::nullopt;
    return std::pair{first, static_cast<int>(request.count)};
}

ChannelFeed::ChannelFeed(RequestCycle& cycle, ModuleCycle& module)
    : m_cycle(cycle), m_module(module) {
    // The frame that went out is the read a failure leaves a gap in, whatever
    // front end sent it.
    m_sentId = m_cycle.Sent().Attach([this](const Bytes& frame) {
        // Cleared for every frame sent, so a failed request of another sort cannot be reported as
        // a gap in an earlier channel read. The last two bytes, the CRC, are cut off before
        // parsing.
        m_onLine.reset();
        if (frame.size() > 2)
            m_onLine = ParseRequest(Bytes(frame.begin(), frame.end() - 2));
        if (m_onLine && !ChannelsOfRead(*m_onLine))
            m_onLine.reset();
    });
    m_finishedId = m_module.Finished().Attach([this](const DecodedOutcome& d) {
        switch (d.outcome.kind) {
            case OutcomeKind::Answer: {
                m_onLine.reset();
                const auto channels = ChannelsOfRead(d.outcome.request);
                const auto words =
                    channels ? BlockWords(d.outcome.request, d.outcome.reply) : std::nullopt;
                if (!words)
                    break;
                ChannelRead read;
                read.ms = Now();
                read.station = d.outcome.reply[0];
                read.first = channels->first;
                read.count = channels->second;
                read.values.emplace();
                for (const std::uint16_t w : *words)
                    read.values->push_back(static_cast<std::int16_t>(w));
                m_readings.Raise(read);
                break;
            }
            case OutcomeKind::Exception:
                m_onLine.reset();
                Failed(d.outcome.request);
                break;
            case OutcomeKind::Rejected:
            case OutcomeKind::NoAnswer:
            case OutcomeKind::Unfinished:
            case OutcomeKind::SendFailed:
                // The exchange empties m_onLine before the event is raised, so one sent frame
                // gives at most one gap.
                if (const auto onLine = std::exchange(m_onLine, std::nullopt))
                    Failed(*onLine);
                break;
            case OutcomeKind::PortLost:
            // These ends raise no reading, so no gap is reported for them.
            case OutcomeKind::Dropped:
                break;
        }
    });
}

ChannelFeed::~ChannelFeed() {
    m_cycle.Sent().Detach(m_sentId);
    m_module.Finished().Detach(m_finishedId);
}

std::int64_t ChannelFeed::Now() const {
    return m_wallClock ? m_wallClock() : QDateTime::currentMSecsSinceEpoch();
}

// Leaves values unset, which is how listeners tell a gap from a reading. Requests that are not
// channel reads are ignored.
void ChannelFeed::Failed(const ModbusRequest& request) {
    const auto channels = ChannelsOfRead(request);
    if (!channels)
        return;
    ChannelRead read;
    read.ms = Now();
    read.station = request.station;
    read.first = channels->first;
    read.count = channels->second;
    m_readings.Raise(read);
}

}  // namespace velq
