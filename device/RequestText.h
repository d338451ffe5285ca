#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velq {

// Request texts as the request cycle takes them: two-digit hex pieces
// separated by single spaces, without the CRC.

// station, function, register (high, low), count 1.
std::string ReadRequest(std::uint8_t station, std::uint8_t function, std::uint16_t reg);
// The twelve channel values at once; the count is written "0c".
std::string ReadAllChannelsRequest(std::uint8_t station);
// Function 06: station, 06, register (high, low), value (high, low).
std::string WriteRequest(std::uint8_t station, std::uint16_t reg, std::uint16_t value);

// Function 10 over the twelve per-channel registers of one group, every one
// written with the same value.
enum class AllChannels { InputEnable, AnalogType };
std::string WriteAllChannelsRequest(std::uint8_t station, AllChannels group, std::uint16_t value);

// Value of a list-index register: high byte 00, low byte the index.
std::uint16_t ListIndexWord(int index);
// Type-code registers; nothing for an index outside the code table.
std::optional<std::uint16_t> AnalogTypeWord(int index);
std::optional<std::uint16_t> SensorTypeWord(int index);
// A signed value as its 16-bit two's complement.
std::uint16_t SignedWord(std::int32_t value);
// The module's address register: high part value / 256 (toward zero) and
// low part the remainder, each as its last two hex digits.
std::uint16_t StationAddressWord(std::int32_t value);

}  // namespace velq
