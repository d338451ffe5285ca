#pragma once

#include <optional>

#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

namespace velq {

// Why a frame is not the answer to a request. RTU carries no transaction
// number, so the shape of the reply is all there is to go by.
enum class ReplyFault {
    None,      // the answer, or the module's exception reply to it
    Crc,       // fewer than 3 bytes, or the CRC is wrong
    Station,   // another station answered
    Function,  // neither the request's function nor its exception form
    Length,    // not the length the request asks for, or a byte count that disagrees
    Register,  // a write echo that names another register (or, for 10, another count)
    // Modbus TCP: the reply to another transaction than the pending one's.
    Transaction,
};

// Checks the whole received frame, CRC included, against the request: the
// station (any, when the request went to station 0), the function or its
// exception form (5 bytes), and the exact length of the answer: 03/04 give
// 5 + 2 x count bytes with the byte count 2 x count; 06 gives 8 bytes that
// repeat the register (the value may differ); 10 gives 8 bytes that repeat
// register and count.
ReplyFault MatchReply(const ModbusRequest& request, const Bytes& reply);

// Where a frame's protocol data sits: RTU puts the station byte in front and
// the CRC behind; a framing over TCP gives other numbers to the same check.
struct FrameShape {
    std::size_t header = 1;
    std::size_t checksum = 2;
};
inline constexpr FrameShape kRtuFrame{};

// The length of the whole reply to request, once the bytes so far tell it:
// an exception frame from its function byte, 03/04 from the count asked for,
// 06/10 fixed. Nothing while the function byte has not come, or for a
// function of no known shape.
std::optional<std::size_t> ExpectedReplyLength(const ModbusRequest& request, const Bytes& sofar,
                                               FrameShape shape = kRtuFrame);

// A Modbus exception reply to request: the function byte with its high bit set.
bool IsExceptionTo(const ModbusRequest& request, const Bytes& reply);

// The request a frame body (without its CRC) stands for, when it is a
// well-formed 03, 04, 06 or 10 request; nothing otherwise.
std::optional<ModbusRequest> ParseRequest(const Bytes& body);

}  // namespace velq
