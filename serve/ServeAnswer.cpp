/*
 * Decides what becomes of one client request: an immediate reply body, or a request to forward
 * onto the line. DecideServe runs its checks in a fixed order, from body length and station
 * through function, write permission and register count to the state of the station, and the first
 * that fails picks the exception code. Only then may a recent polled reading answer the client
 * without using the line. For a forwarded request, ForwardedReplyBody later turns the outcome into
 * the client's reply.
 */
#include "serve/ServeAnswer.h"

#include "device/RegisterMap.h"
#include "modbus/ReplyMatch.h"

namespace velq {

namespace {

constexpr std::uint16_t kChannels = 12;

bool IsWrite(std::uint8_t function) {
    return function == 0x06 || function == 0x10;
}

// True only when the whole span lies inside the 12 channel registers; a read that starts at the
// last channel with count 2 is not taken from the reading.
bool ChannelRead(const ModbusRequest& r) {
    return (r.function == 0x03 || r.function == 0x04) && r.count >= 1 &&
           r.address >= reg::ChannelValue && r.address + r.count <= reg::ChannelValue + kChannels;
}

}  // namespace

// Builds the three-byte exception: function 0x03 refused with code 0x0B gives unit, 0x83, 0x0B. A
// body too short to hold the unit or function gets 0 in that place, so any length is accepted.
Bytes ExceptionBody(const Bytes& request, std::uint8_t code) {
    const std::uint8_t unit = request.empty() ? 0 : request[0];
    const std::uint8_t function = request.size() >= 2 ? request[1] : 0;
    return Bytes{unit, static_cast<std::uint8_t>(function | 0x80), code};
}

ServeDecision DecideServe(const Bytes& body, const PollSchedule& poll, std::uint32_t now,
                          bool allowWrites) {
    ServeDecision d;
    const auto reply = [&](std::uint8_t code) {
        d.kind = ServeDecision::Kind::Reply;
        d.body = ExceptionBody(body, code);
        return d;
    };
    if (body.size() < 2)
        return reply(kIllegalFunction);
    const PolledStation* station = poll.Find(body[0]);
    if (!station)
        return reply(kGatewayPathUnavailable);
    const std::uint8_t function = body[1];
    if (function != 0x03 && function != 0x04 && !IsWrite(function))
        return reply(kIllegalFunction);
    if (IsWrite(function) && !allowWrites)
        return reply(kIllegalFunction);
    const std::optional<ModbusRequest> request = ParseRequest(body);
    // A count the protocol does not allow is refused here, never sent on.
    const bool readCount = request && (function == 0x03 || function == 0x04) &&
                           request->count >= 1 && request->count <= 125;
    const bool writeCount =
        request &&
        (function == 0x06 || (function == 0x10 && request->count >= 1 && request->count <= 123));
    if (!request || !(readCount || writeCount))
        return reply(kIllegalDataValue);
    // No line: nothing it says now comes from the module.
    if (station->state == PolledStation::State::NoLine)
        return reply(kGatewayTargetFailed);
    if (ChannelRead(*request) && station->words) {
        const std::optional<std::uint32_t> age = station->AgeMs(now);
        // With an interval of 1000 ms, a reading 1999 ms old still answers and one of 2000 ms does
        // not.
        if (age && *age < 2u * static_cast<std::uint32_t>(poll.IntervalMs())) {
            d.kind = ServeDecision::Kind::Reply;
            d.body = {body[0], function, static_cast<std::uint8_t>(request->count * 2)};
            for (std::uint16_t i = 0; i < request->count; ++i) {
                // ChannelRead has bounded address and count, so the index stays within 0 to 11.
                // Each word goes out high byte first.
                const std::uint16_t w = (*station->words)[request->address - reg::ChannelValue + i];
                d.body.push_back(static_cast<std::uint8_t>(w >> 8));
                d.body.push_back(static_cast<std::uint8_t>(w & 0xFF));
            }
            return d;
        }
    }
    // Tested after the stored reading, so a backed-off station still answers channel reads while
    // its last reading is young enough.
    if (station->state == PolledStation::State::BackedOff)
        return reply(kGatewayTargetFailed);
    d.kind = ServeDecision::Kind::Forward;
    d.request = *request;
    return d;
}

Bytes ForwardedReplyBody(const Bytes& request, const Outcome& outcome) {
    if (outcome.Answered() && outcome.reply.size() >= 4)
        return Bytes(outcome.reply.begin(), outcome.reply.end() - 2);
    return ExceptionBody(request, kGatewayTargetFailed);
}

}  // namespace velq
