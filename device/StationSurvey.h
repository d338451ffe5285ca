#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

namespace velq {

// What one read of 0x001E..0x0023 tells of a module on a bus: its station,
// line settings, temperature and random ID.
struct StationSurvey {
    std::uint8_t station = 0;
    std::uint16_t stationRegister = 0;
    std::uint16_t baudIndex = 0;
    std::int16_t temperatureTenths = 0;
    std::uint16_t randomId = 0;
    std::uint16_t stopIndex = 0;
    std::uint16_t parityIndex = 0;
};

inline constexpr std::uint16_t kSurveyFirstRegister = 0x001E;
inline constexpr std::uint16_t kSurveyCount = 6;
// Request and reply bytes of one survey, for the line time of a station.
inline constexpr std::size_t kSurveyRequestBytes = 8;
inline constexpr std::size_t kSurveyReplyBytes = 5 + 2 * kSurveyCount;

// Function 03 for the six registers at `station`.
ModbusRequest SurveyRequest(std::uint8_t station);
// The six register words, in order, as the module holds them.
StationSurvey SurveyFromWords(std::uint8_t station, const std::uint16_t (&words)[kSurveyCount]);
// A reply frame already matched to the request (CRC, station, function,
// length checked); nothing when it is too short.
std::optional<StationSurvey> SurveyFromReply(std::uint8_t station, const Bytes& reply);

// The list entries the window shows for the indexes; the number itself when
// it is off the list.
std::string SurveyBaudText(std::uint16_t index);
std::string SurveyStopBitsText(std::uint16_t index);
std::string SurveyParityText(std::uint16_t index);

}  // namespace velq
