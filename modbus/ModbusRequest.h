#pragma once

#include <cstdint>
#include <vector>

#include "serial/Bytes.h"

namespace velq {

// One Modbus request as values. Its bytes, and the shape of the reply that
// answers it, follow from these fields alone.
struct ModbusRequest {
    std::uint8_t station = 0;
    std::uint8_t function = 0;  // 0x03, 0x04, 0x06 or 0x10
    std::uint16_t address = 0;  // first register
    // Registers read (03, 04) or written (10); 1 for 06.
    std::uint16_t count = 1;
    // 06: the one value written; 10: count values; empty for reads.
    std::vector<std::uint16_t> values;

    bool operator==(const ModbusRequest&) const = default;
};

// The request's frame without its CRC: station, function, address (high,
// low), then the count for 03/04, the value for 06, or count, byte count and
// the values for 10.
Bytes RequestBytes(const ModbusRequest& request);

}  // namespace velq
