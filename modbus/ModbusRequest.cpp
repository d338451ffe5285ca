/*
 * Serialises a request into its RTU body, high byte first, leaving the CRC or TCP header to the
 * caller.
 */
#include "modbus/ModbusRequest.h"

namespace velq {

namespace {

void PutWord(Bytes& out, std::uint16_t word) {
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

}  // namespace

Bytes RequestBytes(const ModbusRequest& request) {
    Bytes out{request.station, request.function};
    PutWord(out, request.address);
    switch (request.function) {
        case 0x06:
            PutWord(out, request.values.empty() ? 0 : request.values.front());
            break;
        case 0x10:
            PutWord(out, request.count);
            // The byte count comes from values but the register count from count, so the two must
            // agree. One byte can describe at most 127 values.
            out.push_back(static_cast<std::uint8_t>(2 * request.values.size()));
            for (std::uint16_t v : request.values)
                PutWord(out, v);
            break;
        default:
            PutWord(out, request.count);
            break;
    }
    return out;
}

}  // namespace velq
