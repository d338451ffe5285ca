/*
 * Builds, splits and checks Modbus TCP frames, converting to and from the RTU form so that both
 * framings share one reply check. CutMbapFrame finds where a frame ends in a byte stream;
 * MatchMbapReply then takes exactly one whole frame, checks its header and hands the converted
 * rest to MatchReply.
 */
#include "modbus/MbapFrame.h"

#include "modbus/FrameCodec.h"

namespace velq {

std::optional<MbapHeader> ReadMbapHeader(const Bytes& bytes) {
    if (bytes.size() < kMbapHeaderSize)
        return std::nullopt;
    MbapHeader h;
    h.transaction = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    h.protocol = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
    h.length = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    h.unit = bytes[6];
    return h;
}

bool PlausibleMbapHeader(const MbapHeader& header) {
    return header.protocol == 0 && header.length >= 2 && header.length <= kMbapMaxLength;
}

Bytes MbapFrame(std::uint16_t transaction, const Bytes& body) {
    Bytes out;
    out.reserve(6 + body.size());
    // The length field counts the body alone: 6 body bytes give a field of 6 and a frame of 12.
    // The body's size is not checked here against kMbapMaxLength.
    const std::size_t length = body.size();
    out.push_back(static_cast<std::uint8_t>(transaction >> 8));
    out.push_back(static_cast<std::uint8_t>(transaction & 0xFF));
    out.push_back(0);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes RtuFromMbap(const Bytes& frame) {
    if (frame.size() < kMbapHeaderSize)
        return {};
    // Skips the six bytes before the unit id, which becomes the station byte. The length field is
    // not consulted, so the input must end where the frame ends.
    return WithCRC(Bytes(frame.begin() + 6, frame.end()));
}

MbapCut CutMbapFrame(const Bytes& bytes) {
    MbapCut cut;
    // Six bytes reach the end of the length field, so the cut is known before the unit id arrives.
    if (bytes.size() < 6)
        return cut;
    const std::uint16_t protocol = static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]);
    const std::uint16_t length = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    if (protocol != 0 || length < 2 || length > kMbapMaxLength) {
        cut.bad = true;
        return cut;
    }
    // This may exceed the bytes present; the caller must compare before cutting.
    cut.length = 6u + length;
    return cut;
}

ReplyFault MatchMbapReply(const ModbusRequest& request, std::uint16_t transaction,
                          const Bytes& reply, Bytes& rtu, bool shaped) {
    const std::optional<MbapHeader> header = ReadMbapHeader(reply);
    if (!header || reply.size() < kMbapHeaderSize + 1 || header->protocol != 0 ||
        header->length != reply.size() - 6)
        return ReplyFault::Length;
    if (header->transaction != transaction)
        return ReplyFault::Transaction;
    // Set only once header and transaction fit; on the earlier returns rtu keeps its former
    // content.
    rtu = RtuFromMbap(reply);
    return shaped ? MatchReply(request, rtu) : ReplyFault::None;
}

}  // namespace velq
