/*
 * Decides whether received bytes answer a given request, and parses request bodies back into
 * values. ExpectedReplyLength works on a partial reply to tell when it is complete, while
 * MatchReply judges the whole frame. Both derive the length from the request, so a change to one
 * reply shape has to be made in both.
 */
#include "modbus/ReplyMatch.h"

#include "modbus/FrameCodec.h"

namespace velq {

namespace {

// Does no bounds check; callers must have tested the size for at + 1 first.
std::uint16_t Word(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace

std::optional<std::size_t> ExpectedReplyLength(const ModbusRequest& request, const Bytes& sofar,
                                               FrameShape shape) {
    if (sofar.size() < shape.header + 1)
        return std::nullopt;
    const std::uint8_t function = sofar[shape.header];
    // An exception is short whatever was asked: in RTU 1 + 2 + 2 = 5 bytes. Without this branch a
    // read would wait for data that never comes.
    if (function & 0x80)
        return shape.header + 2 + shape.checksum;
    switch (request.function) {
        case 0x03:
        case 0x04:
            // Reading 2 registers over RTU gives 1 + 2 + 4 + 2 = 9 bytes. The count comes from the
            // request, not from the reply's own byte count.
            return shape.header + 2 + 2u * request.count + shape.checksum;
        case 0x06:
        case 0x10:
            return shape.header + 5 + shape.checksum;
        default:
            return std::nullopt;
    }
}

bool IsExceptionTo(const ModbusRequest& request, const Bytes& reply) {
    return reply.size() >= 2 && reply[1] == (request.function | 0x80);
}

ReplyFault MatchReply(const ModbusRequest& request, const Bytes& reply) {
    // CheckCRC counts in 16 bits; a longer run of bytes is no frame of ours.
    if (reply.size() < 3 || reply.size() > 32767 ||
        !CheckCRC(reply, static_cast<std::int16_t>(reply.size())))
        return ReplyFault::Crc;
    if (request.station != 0 && reply[0] != request.station)
        return ReplyFault::Station;
    // Must precede the function comparison, since an exception's function byte differs from the
    // request's by its high bit and would be reported as Function.
    if (IsExceptionTo(request, reply))
        return reply.size() == 5 ? ReplyFault::None : ReplyFault::Length;
    if (reply[1] != request.function)
        return ReplyFault::Function;
    switch (request.function) {
        case 0x03:
        case 0x04: {
            const std::size_t data = 2u * request.count;
            // For 2 registers the frame has 9 bytes and byte 2 holds 4; both must agree with the
            // request.
            if (reply.size() != 5 + data || reply[2] != data)
                return ReplyFault::Length;
            return ReplyFault::None;
        }
        case 0x06:
            if (reply.size() != 8)
                return ReplyFault::Length;
            return Word(reply, 2) == request.address ? ReplyFault::None : ReplyFault::Register;
        case 0x10:
            if (reply.size() != 8)
                return ReplyFault::Length;
            return Word(reply, 2) == request.address && Word(reply, 4) == request.count
                       ? ReplyFault::None
                       : ReplyFault::Register;
        default:
            // A function of no known shape: its CRC and station decide.
            return ReplyFault::None;
    }
}

std::optional<ModbusRequest> ParseRequest(const Bytes& body) {
    // Station, function and two words are the least a request has, which also makes the Word reads
    // at 2 and 4 valid.
    if (body.size() < 6)
        return std::nullopt;
    ModbusRequest r;
    r.station = body[0];
    r.function = body[1];
    r.address = Word(body, 2);
    switch (r.function) {
        case 0x03:
        case 0x04:
            if (body.size() != 6)
                return std::nullopt;
            r.count = Word(body, 4);
            return r;
        case 0x06:
            if (body.size() != 6)
                return std::nullopt;
            r.count = 1;
            r.values = {Word(body, 4)};
            return r;
        case 0x10: {
            if (body.size() < 7)
                return std::nullopt;
            r.count = Word(body, 4);
            const std::size_t bytes = body[6];
            // Both tests together keep the loop inside the body: 2 registers need a byte count of
            // 4 and 11 bytes in all.
            if (bytes != 2u * r.count || body.size() != 7 + bytes)
                return std::nullopt;
            for (std::size_t i = 0; i < r.count; ++i)
                r.values.push_back(Word(body, 7 + 2 * i));
            return r;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace velq
