#pragma once

// Frames as a master or a module puts them on the line, for tests that feed
// a line by hand.
#include <cstdint>
#include <vector>

#include "modbus/FrameCodec.h"
#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

namespace velq {

// A read of count holding registers from address.
inline Bytes ReadRequest(std::uint8_t station, std::uint16_t address, std::uint16_t count) {
    return WithCRC(RequestBytes({station, 0x03, address, count, {}}));
}

// The answer to a read (function 03 or 04): the byte count and the words.
inline Bytes ReadReply(std::uint8_t station, std::uint8_t function,
                       std::vector<std::uint16_t> words) {
    Bytes b{station, function, static_cast<std::uint8_t>(2 * words.size())};
    for (auto w : words) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
    }
    return WithCRC(b);
}

}  // namespace velq
