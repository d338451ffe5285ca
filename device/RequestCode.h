#pragma once

#include <cstdint>

namespace velq {

// The kind of reply a request awaits, as the request cycle records it. The
// numbers are the module tool's own and stay as they are.
enum class RequestCode : std::int32_t {
    Detection = -1,  // a detection scan runs; the window takes no reply
    Write = 0,       // writes, the reboot and the whole-module writes: only echoed
    ReadCH1 = 2,
    ReadCH2 = 3,
    ReadCH3 = 4,
    ReadCH4 = 5,
    ReadAllChannels = 6,
    ResetComm = 7,  // the reset of the line settings; its echo confirms it
    ReadTemperature = 8,
    ReadStationAddress = 9,
    ReadBaudRate = 10,
    ReadCH5 = 11,
    ReadCH6 = 12,
    ReadCH7 = 13,
    ReadCH8 = 14,
    ReadRandomId = 15,
    ReadCH9 = 16,
    ReadCH10 = 17,
    ReadCH11 = 18,
    ReadCH12 = 19,
    ReadSensorType = 20,
    ReadAnalogType = 21,
    ReadCalibration = 31,
    ReadStopBits = 50,
    ReadParity = 51,
    ReadUpperLimit = 54,
    ReadLowerLimit = 55,
    ReadInputEnable = 56,
    ReadSensorEnable = 57,
    ReadRawProtocol1 = 60,
    ReadRawProtocol2 = 61,
    ReadRawKestra = 62,
};

// The number the request cycle keeps.
constexpr std::int32_t CodeNumber(RequestCode code) {
    return static_cast<std::int32_t>(code);
}

// The RequestCode a number names; Write for a number that names none, since
// a reply under it is only echoed.
constexpr RequestCode RequestCodeOf(std::int32_t number) {
    switch (number) {
        case -1:
        case 0:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 31:
        case 50:
        case 51:
        case 54:
        case 55:
        case 56:
        case 57:
        case 60:
        case 61:
        case 62:
            return static_cast<RequestCode>(number);
        default:
            return RequestCode::Write;
    }
}

}  // namespace velq
