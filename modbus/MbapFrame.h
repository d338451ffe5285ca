#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "modbus/ModbusRequest.h"
#include "modbus/ReplyMatch.h"
#include "serial/Bytes.h"

namespace velq {

// Modbus TCP frames: a 7-byte header (transaction id, protocol id 0, the
// count of bytes that follow, the unit id) in front of the PDU, and no CRC.
// The unit id and PDU are the RTU frame without its CRC, so a gateway turns
// one into the other by taking the CRC off or putting it on.
inline constexpr std::size_t kMbapHeaderSize = 7;
// Unit id and the longest PDU (253 bytes): what the length field may say.
inline constexpr std::size_t kMbapMaxLength = 254;

struct MbapHeader {
    std::uint16_t transaction = 0;
    std::uint16_t protocol = 0;
    std::uint16_t length = 0;  // bytes after the length field: unit id and PDU
    std::uint8_t unit = 0;
};

// The header at the start of bytes, once 7 bytes are there.
std::optional<MbapHeader> ReadMbapHeader(const Bytes& bytes);

// Whether a header can start a frame at all: protocol 0 and a length of at
// least the unit id and a function code, at most kMbapMaxLength. A stream
// whose header fails this cannot be followed any further.
bool PlausibleMbapHeader(const MbapHeader& header);

// The frame for an RTU body without its CRC (unit id, function, data).
Bytes MbapFrame(std::uint16_t transaction, const Bytes& body);

// The RTU frame (CRC appended) carried by a whole MBAP frame.
Bytes RtuFromMbap(const Bytes& frame);

// Where the MBAP frame at the start of bytes ends: 0 while its header has
// not come; the header's own count once it has. `bad` when the header cannot
// start a frame (a length of 65535, say): it is refused at once, without
// waiting for bytes that would never make sense.
struct MbapCut {
    std::size_t length = 0;
    bool bad = false;
};
MbapCut CutMbapFrame(const Bytes& bytes);

// The one check of a reply against its request, for Modbus TCP: the header
// (protocol 0, a length field that counts exactly what came), the
// transaction the request went out as, then station, function, length and
// register as for RTU. `rtu` gets the reply as an RTU frame, for decoding.
ReplyFault MatchMbapReply(const ModbusRequest& request, std::uint16_t transaction,
                          const Bytes& reply, Bytes& rtu, bool shaped = true);

}  // namespace velq
