/*
 * Cuts complete requests off the front of the receive buffer, judging their length from the
 * function code and their wholeness from the CRC.
 */
#include "sim/RequestFramer.h"

#include "modbus/FrameCodec.h"

namespace velq::sim {

std::size_t ExpectedRequestLength(const Bytes& buffer) {
    if (buffer.size() < 2)
        return 0;
    switch (buffer[1]) {
        case 0x03:
        case 0x04:
        case 0x06:
            return 8;
        case 0x10:
            // Nine fixed bytes, CRC included, plus the byte count at index 6: two registers give 9
            // + 4 = 13.
            return buffer.size() < 7 ? 0 : 9u + buffer[6];
        default:
            return 0;
    }
}

std::optional<Bytes> TakeRequest(Bytes& buffer) {
    const std::size_t len = ExpectedRequestLength(buffer);
    if (len == 0 || buffer.size() < len)
        return std::nullopt;
    Bytes frame(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(len));
    if (!CheckCRC(frame, static_cast<std::int16_t>(len)))
        return std::nullopt;
    // Bytes after the request stay for the next call.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(len));
    return frame;
}

}  // namespace velq::sim
