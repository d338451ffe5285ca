#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/Bytes.h"

namespace velq {

// CRC-16/MODBUS over the first Nums bytes of Data (clamped to 0..Data.size()).
void GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH);
// The frame body followed by its CRC, low byte first.
Bytes WithCRC(Bytes body);
// True when the frame of Nums bytes at the start of Data ends in its own CRC.
bool CheckCRC(const Bytes& Data, std::int16_t Nums);
// "01 03 00 28" style text, upper case; empty for an empty array.
std::string GetHEXString(const Bytes& bData);
// Parses hex text into bytes after trimming spaces at both ends; nothing at
// all when any piece is bad or there are more pieces than a 16-bit count holds.
std::optional<Bytes> GetByteArrForHexString(std::string_view inHexString,
                                            std::string_view Delimiter);

}  // namespace velq
