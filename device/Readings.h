#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "device/RawValues.h"
#include "device/RequestCode.h"
#include "modbus/ModbusRequest.h"
#include "modbus/ReplyMatch.h"
#include "serial/Bytes.h"

namespace velq {

// What a reply tells, by the kind of request it answers. A reply is the whole
// frame, CRC last; the two CRC bytes never stand for a value.

// Accepted, but there is nothing to show: the echo of a write, a reset echo
// of another value, a code that decodes nothing.
struct NoReading {
    bool operator==(const NoReading&) const = default;
};
// A signed value in tenths (channel values, temperature, limits); for the
// channel values and the temperature kErrorMark means "cannot measure".
struct TenthsReading {
    std::int16_t value = 0;
    bool operator==(const TenthsReading&) const = default;
};
// The channel values CH1 first; a reply that stops short holds fewer than twelve.
struct AllChannelsReading {
    std::vector<std::int16_t> values;
    bool operator==(const AllChannelsReading&) const = default;
};
// One register as it stands (station address, ID, calibration).
struct WordReading {
    std::uint16_t word = 0;
    bool operator==(const WordReading&) const = default;
};
// The entry of a value list the register selects; -1 selects nothing. Lists
// that hold the index take its low byte as it is, which may lie past the
// list's last entry; the type codes are already mapped to their entries.
struct ListIndexReading {
    int index = -1;
    bool operator==(const ListIndexReading&) const = default;
};
// The raw converter value: 0 .. 65535 for the two protocols, signed for Kestra.
struct RawValueReading {
    RawLayout layout = RawLayout::Protocol1;
    std::int32_t raw = 0;
    bool operator==(const RawValueReading&) const = default;
};
// The module echoed the reset key it was sent.
struct ResetConfirmed {
    bool operator==(const ResetConfirmed&) const = default;
};
// A Modbus exception reply: the function byte as received (high bit set) and the code.
struct ExceptionReading {
    std::uint8_t function = 0;
    std::uint8_t code = 0;
    bool operator==(const ExceptionReading&) const = default;
};

// A reply that says nothing it could be read for.
struct ReplyRejection {
    enum class Reason {
        NotAnAnswer,  // it does not answer the request: fault says why
        Short,        // the frame ends before the bytes of its value
        NotExpected,  // a detection scan runs; no reply is the window's
    };
    Reason reason = Reason::Short;
    ReplyFault fault = ReplyFault::None;
    bool operator==(const ReplyRejection&) const = default;
};

using ParsedReply =
    std::variant<ReplyRejection, NoReading, TenthsReading, AllChannelsReading, WordReading,
                 ListIndexReading, RawValueReading, ResetConfirmed, ExceptionReading>;

// Reads a reply to request, sent under code. A frame that does not answer
// the request (CRC, station, function, length, register: MatchReply) is
// rejected with its fault; of one that does, only the bytes before its CRC
// are read.
ParsedReply ParseReply(RequestCode code, const ModbusRequest& request, const Bytes& reply);

// A reply byte by index, or nothing when the frame does not hold it: the last
// two bytes are the CRC.
std::optional<std::uint8_t> ReplyByte(const Bytes& reply, std::size_t index);

// A Modbus exception reply: the function byte has its high bit set.
bool IsExceptionReply(const Bytes& reply);

// The request code that reads one channel's value, and back: 0 for CH1 .. 11
// for CH12, -1 for a code that reads none.
int ChannelOfValueRead(RequestCode code);

}  // namespace velq
