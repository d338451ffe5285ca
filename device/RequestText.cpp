/*
 * Builds request texts from two-digit hex pieces, the high byte of a word first, and turns list
 * indexes and signed values into the register words that the write texts carry.
 */
#include "device/RequestText.h"

#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"

namespace velq {

namespace {

std::string Word(std::uint16_t w) {
    return HexByte(static_cast<std::uint8_t>(w >> 8)) + ' ' +
           HexByte(static_cast<std::uint8_t>(w & 0xFF));
}

}  // namespace

std::string ReadRequest(std::uint8_t station, std::uint8_t function, std::uint16_t reg) {
    return HexByte(station) + ' ' + HexByte(function) + ' ' + Word(reg) + " 00 01";
}

std::string ReadAllChannelsRequest(std::uint8_t station) {
    return HexByte(station) + " 03 00 28 00 0c";
}

std::string WriteRequest(std::uint8_t station, std::uint16_t reg, std::uint16_t value) {
    return HexByte(station) + ' ' + HexByte(fn::WriteSingle) + ' ' + Word(reg) + ' ' + Word(value);
}

// The head is literal text: 02 58 is reg::InputEnable and 00 c8 is reg::AnalogType, so a change to
// either in the register map must be repeated here.
std::string WriteAllChannelsRequest(std::uint8_t station, AllChannels group, std::uint16_t value) {
    std::string text = HexByte(station);
    // function 10, first register, 12 registers, 24 value bytes
    text += group == AllChannels::InputEnable ? " 10 02 58 00 0c 18" : " 10 00 c8 00 0c 18";
    // The piece brings its own leading space, so the finished text has none at its end.
    const std::string piece = ' ' + Word(value);
    for (int ch = 0; ch < kChannelCount; ++ch)
        text += piece;
    return text;
}

std::uint16_t ListIndexWord(int index) {
    return static_cast<std::uint8_t>(index);
}

std::optional<std::uint16_t> AnalogTypeWord(int index) {
    // Tested as an int, because the cast to a byte below would turn 256 into the valid index 0.
    if (index < 0 || index >= static_cast<int>(kAnalogTypeCodes.size()))
        return std::nullopt;
    std::uint8_t code = 0;
    Analog_ListIndex_to_type(static_cast<std::uint8_t>(index), code);
    return code;
}

std::optional<std::uint16_t> SensorTypeWord(int index) {
    if (index < 0 || index >= static_cast<int>(kSensorTypeCodes.size()))
        return std::nullopt;
    std::uint8_t code = 0;
    ListIndex_to_type(static_cast<std::uint8_t>(index), code);
    return code;
}

std::uint16_t SignedWord(std::int32_t value) {
    return static_cast<std::uint16_t>(value);
}

// Splitting by division differs from SignedWord for negative values: -1 gives high 0 and low -1,
// so 0x00FF and not 0xFFFF.
std::uint16_t StationAddressWord(std::int32_t value) {
    const std::int32_t high = value / 256;
    const std::int32_t low = value % 256;
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(high) << 8) |
                                      static_cast<std::uint8_t>(low));
}

}  // namespace velq
