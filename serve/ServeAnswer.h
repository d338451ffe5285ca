#pragma once

#include <cstdint>

#include "modbus/ModbusRequest.h"
#include "modbus/RequestCycle.h"
#include "serial/Bytes.h"
#include "session/PollSchedule.h"

namespace velq {

// What serve does with one request a Modbus TCP client sent: the body is the
// frame without its MBAP header (unit id, function, data).
struct ServeDecision {
    enum class Kind {
        Reply,    // body answers at once
        Forward,  // request goes onto the line; its outcome gives the reply
    };
    Kind kind = Kind::Reply;
    Bytes body;             // Reply: unit id and PDU
    ModbusRequest request;  // Forward
};

// Modbus exception codes serve answers with itself.
inline constexpr std::uint8_t kIllegalFunction = 0x01;
inline constexpr std::uint8_t kIllegalDataValue = 0x03;
inline constexpr std::uint8_t kServerBusy = 0x06;
inline constexpr std::uint8_t kGatewayPathUnavailable = 0x0A;
inline constexpr std::uint8_t kGatewayTargetFailed = 0x0B;

// The exception reply body for a request body (its unit id and function).
Bytes ExceptionBody(const Bytes& request, std::uint8_t code);

// A read (03 or 04) of a served station's channel registers is answered from
// its last reading while that is younger than two intervals; anything else
// to a served station that answers goes onto the line (a write only when
// writes are allowed). A unit that is not served: 0A; a served station that
// is backed off: 0B; a write that is not allowed: 01.
ServeDecision DecideServe(const Bytes& body, const PollSchedule& poll, std::uint32_t now,
                          bool allowWrites);

// The reply body a forwarded request's outcome gives the client: the module's
// own reply without its CRC, or 0B when it did not answer.
Bytes ForwardedReplyBody(const Bytes& request, const Outcome& outcome);

}  // namespace velq
