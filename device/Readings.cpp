/*
 * Turns the bytes of a Modbus reply into a typed reading, chosen by the code of the request it
 * answers. ParseReply is the entry. It refuses detection replies, then replies that do not match
 * the request, then separates exceptions, and only after that lets a helper for the kind of reply
 * pick out the data. The single-value helpers read through ReplyByte, so a reply too short for its
 * kind ends as a rejection.
 */
#include "device/Readings.h"

#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"

namespace velq {

namespace {

// The register word at data offset (byte 3 is the first data byte).
std::optional<std::uint16_t> WordAt(const Bytes& reply, std::size_t high) {
    // High byte first, as Modbus sends registers; a word with only one byte present counts as
    // missing.
    const auto hi = ReplyByte(reply, high);
    const auto lo = ReplyByte(reply, high + 1);
    if (!hi || !lo)
        return std::nullopt;
    return static_cast<std::uint16_t>(*hi << 8 | *lo);
}

ParsedReply Tenths(const Bytes& reply) {
    const auto word = WordAt(reply, 3);
    if (!word)
        return ReplyRejection{};
    // The cast restores the sign: 0xFFFB becomes -5, and 0xF800 becomes -2048, the value of
    // kErrorMark.
    return TenthsReading{static_cast<std::int16_t>(*word)};
}

ParsedReply Word(const Bytes& reply) {
    const auto word = WordAt(reply, 3);
    if (!word)
        return ReplyRejection{};
    return WordReading{*word};
}

// The list index is the low byte of the register.
ParsedReply LowByteIndex(const Bytes& reply) {
    const auto index = ReplyByte(reply, 4);
    if (!index)
        return ReplyRejection{};
    return ListIndexReading{*index};
}

ParsedReply AllChannels(const Bytes& reply) {
    AllChannelsReading reading;
    for (const std::uint16_t word : WordsByPosition(reply, kChannelCount))
        reading.values.push_back(static_cast<std::int16_t>(word));
    // Only an empty list is refused; a list with fewer words than channels still passes as a
    // reading.
    if (reading.values.empty())
        return ReplyRejection{};
    return reading;
}

ParsedReply Raw(RawLayout layout, const Bytes& reply) {
    const auto word = WordAt(reply, 3);
    if (!word)
        return ReplyRejection{};
    // The layout stays with the number because it decides both sign and scale: word 0xFFFF is
    // 65535 for the two protocols and -1 for Kestra.
    return RawValueReading{layout, RawValueOfWord(layout, *word)};
}

ParsedReply Reset(const ModbusRequest& request, const Bytes& reply) {
    // The echo of a register write has a two-byte register address after the function, so the
    // value starts at byte 4, not at 3 as in a read reply.
    const auto echoed = WordAt(reply, 4);
    if (!echoed)
        return ReplyRejection{};
    // A different value, or a request that carried none, confirms nothing, yet the reply did
    // match, so the result is NoReading and not a rejection.
    if (request.values.empty() || *echoed != request.values.front())
        return NoReading{};
    return ResetConfirmed{};
}

}  // namespace

std::optional<std::uint8_t> ReplyByte(const Bytes& reply, std::size_t index) {
    // The last two bytes are the CRC and are kept out of reach: in a 7-byte reply the highest
    // index is 4. The size test comes first because the unsigned subtraction would wrap for a
    // shorter reply.
    if (reply.size() < 2 || index >= reply.size() - 2)
        return std::nullopt;
    return reply[index];
}

bool IsExceptionReply(const Bytes& reply) {
    const auto function = ReplyByte(reply, 1);
    // Modbus marks an exception by setting the top bit of the function code, so a refused function
    // 0x03 comes back as 0x83.
    return function && (*function & 0x80) != 0;
}

// Gives the zero-based channel, or -1 for other codes; ParseReply uses that sign to recognise a
// channel read.
int ChannelOfValueRead(RequestCode code) {
    switch (code) {
        case RequestCode::ReadCH1:
            return 0;
        case RequestCode::ReadCH2:
            return 1;
        case RequestCode::ReadCH3:
            return 2;
        case RequestCode::ReadCH4:
            return 3;
        case RequestCode::ReadCH5:
            return 4;
        case RequestCode::ReadCH6:
            return 5;
        case RequestCode::ReadCH7:
            return 6;
        case RequestCode::ReadCH8:
            return 7;
        case RequestCode::ReadCH9:
            return 8;
        case RequestCode::ReadCH10:
            return 9;
        case RequestCode::ReadCH11:
            return 10;
        case RequestCode::ReadCH12:
            return 11;
        default:
            return -1;
    }
}

ParsedReply ParseReply(RequestCode code, const ModbusRequest& request, const Bytes& reply) {
    if (code == RequestCode::Detection)
        return ReplyRejection{ReplyRejection::Reason::NotExpected};
    // Matching comes before the exception test and the helpers, which look only at the reply and
    // could not tell that it belongs to another request.
    if (const ReplyFault fault = MatchReply(request, reply); fault != ReplyFault::None)
        return ReplyRejection{ReplyRejection::Reason::NotAnAnswer, fault};
    // An exception reply carries no register value: whatever sits where a
    // value would be is the exception code and the CRC.
    if (IsExceptionReply(reply)) {
        const auto exceptionCode = ReplyByte(reply, 2);
        if (!exceptionCode)
            return ReplyRejection{};
        // IsExceptionReply has already found byte 1, so it is read directly; it goes out with its
        // top bit still set.
        return ExceptionReading{reply[1], *exceptionCode};
    }
    if (ChannelOfValueRead(code) >= 0)
        return Tenths(reply);

    switch (code) {
        case RequestCode::ReadAllChannels:
            return AllChannels(reply);
        case RequestCode::ResetComm:
            return Reset(request, reply);
        case RequestCode::ReadTemperature:
        case RequestCode::ReadUpperLimit:
        case RequestCode::ReadLowerLimit:
            return Tenths(reply);
        case RequestCode::ReadStationAddress:
        case RequestCode::ReadRandomId:
        case RequestCode::ReadCalibration:
            return Word(reply);
        case RequestCode::ReadBaudRate:
        case RequestCode::ReadStopBits:
        case RequestCode::ReadParity:
        case RequestCode::ReadInputEnable:
        case RequestCode::ReadSensorEnable:
            return LowByteIndex(reply);
        case RequestCode::ReadSensorType:
            if (const auto typeCode = ReplyByte(reply, 4)) {
                // An unknown sensor code selects the first entry.
                std::uint8_t index = 0;
                type_to_ListIndex(*typeCode, index);
                return ListIndexReading{index};
            }
            return ReplyRejection{};
        case RequestCode::ReadAnalogType:
            if (const auto typeCode = ReplyByte(reply, 4)) {
                // An unknown input type code selects nothing.
                std::int16_t index = 0;
                Analog_type_to_ListIndex(*typeCode, index);
                return ListIndexReading{index};
            }
            return ReplyRejection{};
        case RequestCode::ReadRawProtocol1:
            return Raw(RawLayout::Protocol1, reply);
        case RequestCode::ReadRawProtocol2:
            return Raw(RawLayout::Protocol2, reply);
        case RequestCode::ReadRawKestra:
            return Raw(RawLayout::Kestra, reply);
        // Codes without a case above, such as those of other writes, still had their reply
        // matched; there is just no value to show.
        default:
            return NoReading{};
    }
}

}  // namespace velq
