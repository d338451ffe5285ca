/*
 * Builds the read request for a module's six survey registers and turns the answer into a
 * StationSurvey. SurveyFromReply rebuilds the same request so that BlockWords can judge the reply
 * against it, then hands the words to SurveyFromWords. Baud, stop bits and parity stay raw indexes
 * until the text functions look them up.
 */
#include "device/StationSurvey.h"

#include <algorithm>

#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"

namespace velq {

namespace {

template <std::size_t N>
std::string Entry(const std::array<std::string_view, N>& entries, std::uint16_t index) {
    return index < N ? std::string(entries[index]) : std::to_string(index);
}

}  // namespace

ModbusRequest SurveyRequest(std::uint8_t station) {
    ModbusRequest r;
    r.station = station;
    r.function = 0x03;
    r.address = kSurveyFirstRegister;
    r.count = kSurveyCount;
    return r;
}

StationSurvey SurveyFromWords(std::uint8_t station, const std::uint16_t (&words)[kSurveyCount]) {
    StationSurvey s;
    s.station = station;
    s.stationRegister = words[0];
    s.baudIndex = words[1];
    // The word is read as two's complement, so 0xFFFB becomes -5 and not 65531.
    s.temperatureTenths = static_cast<std::int16_t>(words[2]);
    s.randomId = words[3];
    s.stopIndex = words[4];
    s.parityIndex = words[5];
    return s;
}

std::optional<StationSurvey> SurveyFromReply(std::uint8_t station, const Bytes& reply) {
    const auto block = BlockWords(SurveyRequest(station), reply);
    if (!block)
        return std::nullopt;
    std::uint16_t words[kSurveyCount];
    // The copy has no bound of its own: the block must hold at most kSurveyCount words.
    std::copy(block->begin(), block->end(), words);
    return SurveyFromWords(station, words);
}

std::string SurveyBaudText(std::uint16_t index) {
    return Entry(kBaudEntries, index);
}
std::string SurveyStopBitsText(std::uint16_t index) {
    return Entry(kStopBitEntries, index);
}
std::string SurveyParityText(std::uint16_t index) {
    return Entry(kParityEntries, index);
}

}  // namespace velq
