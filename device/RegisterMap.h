#pragma once

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "serial/BaudRates.h"

namespace velq {

// The module's holding and input registers as this program uses them. A
// per-channel register is its base plus the channel index (0 for CH1 .. 11
// for CH12); no base is close enough to a 0x100 boundary for the sum to carry.
namespace reg {
inline constexpr std::uint16_t RawValue = 0x0000;        // + ch; function 03 or 04
inline constexpr std::uint16_t StationAddress = 0x001E;  // unsigned 16-bit
inline constexpr std::uint16_t BaudRate = 0x001F;        // index into the list of bt
inline constexpr std::uint16_t Temperature = 0x0020;
inline constexpr std::uint16_t RandomId = 0x0021;
inline constexpr std::uint16_t StopBits = 0x0022;        // index into the list of usart_stop
inline constexpr std::uint16_t Parity = 0x0023;          // index into the list of usart_PS
inline constexpr std::uint16_t Reboot = 0x0025;          // takes the reboot key
inline constexpr std::uint16_t ChannelValue = 0x0028;    // + ch, in tenths
inline constexpr std::uint16_t UpperLimit = 0x003C;      // + ch, in tenths
inline constexpr std::uint16_t LowerLimit = 0x0050;      // + ch, in tenths
inline constexpr std::uint16_t AnalogType = 0x00C8;      // + ch, analog input type code
inline constexpr std::uint16_t SensorType = 0x00DC;      // one for the module, sensor type code
inline constexpr std::uint16_t ResetComm = 0x0109;       // takes the reset key
inline constexpr std::uint16_t Calibration = 0x017C;     // + ch, signed, unscaled
inline constexpr std::uint16_t RawValueKestra = 0x0190;  // + ch
inline constexpr std::uint16_t InputEnable = 0x0258;     // + ch, index of CV_EN or Sensor_EN
}  // namespace reg

inline constexpr int kChannelCount = 12;

// Modbus function codes the window sends.
namespace fn {
inline constexpr std::uint8_t ReadHolding = 0x03;
inline constexpr std::uint8_t ReadInput = 0x04;
inline constexpr std::uint8_t WriteSingle = 0x06;
inline constexpr std::uint8_t WriteMultiple = 0x10;
}  // namespace fn

// The entries of the value lists, index 0 first. Where the register holds the
// list index, the order here is the order of the module's values.
inline constexpr std::array<std::string_view, kModuleBaudCount> kBaudEntries = ModuleBaudTexts();
// The PC side cannot run 43000, so the module's baud list never keeps it.
inline constexpr int kBaudIndex43000 = ModuleBaudIndexOf(kRateThePcSkips);
inline constexpr int kBaudIndex9600 = ModuleBaudIndexOf(9600);
inline constexpr std::array<std::string_view, 3> kStopBitEntries = {"1.0", "1.5", "2.0"};
inline constexpr std::array<std::string_view, 3> kParityEntries = {"NONE", "ODD", "EVEN"};
// Marked for the texts that show them in the chosen language; the
// configuration file keeps them as they are here.
inline constexpr std::array<std::string_view, 3> kInputEnableEntries = {
    QT_TRANSLATE_NOOP("RegisterMap", "关闭"), QT_TRANSLATE_NOOP("RegisterMap", "低速"),
    QT_TRANSLATE_NOOP("RegisterMap", "快速")};
inline constexpr std::array<std::string_view, 2> kSensorEnableEntries = {
    QT_TRANSLATE_NOOP("RegisterMap", "关闭"), QT_TRANSLATE_NOOP("RegisterMap", "开启")};
inline constexpr std::array<std::string_view, 6> kAnalogTypeEntries = {"0~5V",  "1~5V",   "0~10V",
                                                                       "2~10V", "0~20mA", "4~20mA"};
inline constexpr std::array<std::string_view, 10> kSensorTypeEntries = {
    "PT100", "PT1000", "K", "J", "R", "S", "T", "E", "B", "N"};

// Device codes of the analog input types, by list index of Analog_type1.
inline constexpr std::array<std::uint8_t, 6> kAnalogTypeCodes = {0x2A, 0x2C, 0x2D,
                                                                 0x2F, 0x40, 0x42};
// Device codes of the sensor types, by list index of Array_type.
inline constexpr std::array<std::uint8_t, 10> kSensorTypeCodes = {0x00, 0x01, 0x10, 0x11, 0x12,
                                                                  0x13, 0x14, 0x15, 0x16, 0x17};

// List index of Analog_type1 -> analog input type code; an index outside the
// table leaves outData as it was.
constexpr void Analog_ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData) {
    if (intype < kAnalogTypeCodes.size())
        outData = kAnalogTypeCodes[intype];
}

// Analog input type code -> list index of Analog_type1; an unknown code gives
// -1, so the list shows nothing selected.
constexpr void Analog_type_to_ListIndex(std::uint8_t intype, std::int16_t& outData) {
    outData = -1;
    for (std::size_t i = 0; i < kAnalogTypeCodes.size(); ++i)
        if (kAnalogTypeCodes[i] == intype)
            outData = static_cast<std::int16_t>(i);
}

// A whole register word of an analog input type -> list index of
// Analog_type1; -1 for a word that holds no known type code.
constexpr int AnalogTypeIndexOfWord(std::uint16_t word) {
    std::int16_t index = -1;
    if (word <= 0xFF)
        Analog_type_to_ListIndex(static_cast<std::uint8_t>(word), index);
    return index;
}

// List index of Array_type -> sensor type code; an index outside the table
// leaves outData as it was.
constexpr void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData) {
    if (intype < kSensorTypeCodes.size())
        outData = kSensorTypeCodes[intype];
}

// Sensor type code -> list index of Array_type; an unknown code leaves
// outData as it was.
constexpr void type_to_ListIndex(std::uint8_t intype, std::uint8_t& outData) {
    for (std::size_t i = 0; i < kSensorTypeCodes.size(); ++i)
        if (kSensorTypeCodes[i] == intype)
            outData = static_cast<std::uint8_t>(i);
}

}  // namespace velq
