/*
 * Turns reads and writes of the module into DeviceRequest values: a ModbusRequest paired with the
 * RequestCode under which its reply is to be read. The public functions choose register and code
 * and leave function, count and values to a few local builders. Requests for a single channel pass
 * a range check there and come back empty when it fails. ReadFor works from the other end and
 * finds the read that belongs to a code. The word functions at the end prepare values for the
 * writes, and nothing here sends a request or keeps state.
 */
#include "device/Requests.h"

#include "device/RegisterMap.h"

namespace velq {

namespace {

// Guards both the code table and the sum of base and channel. Without it, channel 20 of the upper
// limits would be 0x003C + 20 = 0x0050, which is the lower limit of CH1.
bool ValidChannel(int channel) {
    return channel >= 0 && channel < kChannelCount;
}

// The defaults describe a read of one holding register; the value list stays empty because a read
// carries no data.
DeviceRequest Read(RequestCode code, std::uint8_t station, std::uint16_t reg,
                   std::uint8_t function = fn::ReadHolding, std::uint16_t count = 1) {
    return {code, {station, function, reg, count, {}}};
}

// The code is a parameter because ResetComm awaits a reply of its own kind, while the other single
// writes pass RequestCode::Write.
DeviceRequest Write(RequestCode code, std::uint8_t station, std::uint16_t reg,
                    std::uint16_t value) {
    return {code, {station, fn::WriteSingle, reg, 1, {value}}};
}

std::optional<DeviceRequest> ChannelRead(RequestCode code, std::uint8_t station, std::uint16_t base,
                                         int channel, std::uint8_t function = fn::ReadHolding) {
    if (!ValidChannel(channel))
        return std::nullopt;
    // The sum is an int and is narrowed back; with the channel checked, the highest register
    // reached is 0x0258 + 11 = 0x0263.
    return Read(code, station, static_cast<std::uint16_t>(base + channel), function);
}

std::optional<DeviceRequest> ChannelWrite(std::uint8_t station, std::uint16_t base, int channel,
                                          std::uint16_t value) {
    if (!ValidChannel(channel))
        return std::nullopt;
    return Write(RequestCode::Write, station, static_cast<std::uint16_t>(base + channel), value);
}

DeviceRequest AllChannelsWrite(std::uint8_t station, std::uint16_t base, std::uint16_t value) {
    ModbusRequest r{station, fn::WriteMultiple, base, kChannelCount, {}};
    // One word for each register, so the number of values agrees with the count set above.
    r.values.assign(kChannelCount, value);
    return {RequestCode::Write, r};
}

// The channel-value registers answer under one code each, in channel order.
constexpr RequestCode kChannelValueCodes[kChannelCount] = {
    RequestCode::ReadCH1, RequestCode::ReadCH2,  RequestCode::ReadCH3,  RequestCode::ReadCH4,
    RequestCode::ReadCH5, RequestCode::ReadCH6,  RequestCode::ReadCH7,  RequestCode::ReadCH8,
    RequestCode::ReadCH9, RequestCode::ReadCH10, RequestCode::ReadCH11, RequestCode::ReadCH12,
};

}  // namespace

std::optional<DeviceRequest> ReadChannelValue(std::uint8_t station, int channel) {
    // Checked here as well as in ChannelRead, since the code table is indexed before that call can
    // refuse the channel.
    if (!ValidChannel(channel))
        return std::nullopt;
    return ChannelRead(kChannelValueCodes[channel], station, reg::ChannelValue, channel);
}

// Starts at the register of CH1 and asks for twelve, so a single reply carries the values in
// channel order.
DeviceRequest ReadAllChannelValues(std::uint8_t station) {
    return Read(RequestCode::ReadAllChannels, station, reg::ChannelValue, fn::ReadHolding,
                kChannelCount);
}

DeviceRequest ReadTemperature(std::uint8_t station) {
    return Read(RequestCode::ReadTemperature, station, reg::Temperature);
}

DeviceRequest ReadStationAddress(std::uint8_t station) {
    return Read(RequestCode::ReadStationAddress, station, reg::StationAddress);
}

DeviceRequest ReadBaudRate(std::uint8_t station) {
    return Read(RequestCode::ReadBaudRate, station, reg::BaudRate);
}

DeviceRequest ReadRandomId(std::uint8_t station) {
    return Read(RequestCode::ReadRandomId, station, reg::RandomId);
}

DeviceRequest ReadSensorType(std::uint8_t station) {
    return Read(RequestCode::ReadSensorType, station, reg::SensorType);
}

DeviceRequest ReadStopBits(std::uint8_t station) {
    return Read(RequestCode::ReadStopBits, station, reg::StopBits);
}

DeviceRequest ReadParity(std::uint8_t station) {
    return Read(RequestCode::ReadParity, station, reg::Parity);
}

// One code covers all twelve channels, so the code alone does not tell which channel a reply
// belongs to; the register in the request does. The same holds for the other per-channel reads
// below, up to the raw values.
std::optional<DeviceRequest> ReadAnalogType(std::uint8_t station, int channel) {
    return ChannelRead(RequestCode::ReadAnalogType, station, reg::AnalogType, channel);
}

std::optional<DeviceRequest> ReadCalibration(std::uint8_t station, int channel) {
    return ChannelRead(RequestCode::ReadCalibration, station, reg::Calibration, channel);
}

std::optional<DeviceRequest> ReadUpperLimit(std::uint8_t station, int channel) {
    return ChannelRead(RequestCode::ReadUpperLimit, station, reg::UpperLimit, channel);
}

std::optional<DeviceRequest> ReadLowerLimit(std::uint8_t station, int channel) {
    return ChannelRead(RequestCode::ReadLowerLimit, station, reg::LowerLimit, channel);
}

std::optional<DeviceRequest> ReadInputEnable(std::uint8_t station, int channel) {
    return ChannelRead(RequestCode::ReadInputEnable, station, reg::InputEnable, channel);
}

// The sensor enable shares the input enable's register.
std::optional<DeviceRequest> ReadSensorEnable(std::uint8_t station, int channel) {
    // Only the code differs from ReadInputEnable, and it alone tells the two requests apart.
    return ChannelRead(RequestCode::ReadSensorEnable, station, reg::InputEnable, channel);
}

// Protocol 1 and protocol 2 use the same register numbers and differ in function, 03 against 04;
// Kestra has a block of its own, read with function 03.
std::optional<DeviceRequest> ReadRawValue(std::uint8_t station, RawLayout layout, int channel) {
    switch (layout) {
        case RawLayout::Protocol1:
            return ChannelRead(RequestCode::ReadRawProtocol1, station, reg::RawValue, channel);
        case RawLayout::Protocol2:
            return ChannelRead(RequestCode::ReadRawProtocol2, station, reg::RawValue, channel,
                               fn::ReadInput);
        case RawLayout::Kestra:
            return ChannelRead(RequestCode::ReadRawKestra, station, reg::RawValueKestra, channel);
    }
    // Reached when layout holds a value that no case names.
    return std::nullopt;
}

// Codes of module-wide registers ignore channel; codes of per-channel registers pass it on, so the
// result is also empty for a valid code with a channel outside 0 .. 11.
std::optional<DeviceRequest> ReadFor(RequestCode code, std::uint8_t station, int channel) {
    // A channel-value code fixes its channel, so the table is searched and the argument ignored:
    // ReadCH5 is found at index 4 and reads register 0x0028 + 4 = 0x002C.
    for (int ch = 0; ch < kChannelCount; ++ch)
        if (kChannelValueCodes[ch] == code)
            return ReadChannelValue(station, ch);
    switch (code) {
        case RequestCode::ReadAllChannels:
            return ReadAllChannelValues(station);
        case RequestCode::ReadTemperature:
            return ReadTemperature(station);
        case RequestCode::ReadStationAddress:
            return ReadStationAddress(station);
        case RequestCode::ReadBaudRate:
            return ReadBaudRate(station);
        case RequestCode::ReadRandomId:
            return ReadRandomId(station);
        case RequestCode::ReadSensorType:
            return ReadSensorType(station);
        case RequestCode::ReadStopBits:
            return ReadStopBits(station);
        case RequestCode::ReadParity:
            return ReadParity(station);
        case RequestCode::ReadAnalogType:
            return ReadAnalogType(station, channel);
        case RequestCode::ReadCalibration:
            return ReadCalibration(station, channel);
        case RequestCode::ReadUpperLimit:
            return ReadUpperLimit(station, channel);
        case RequestCode::ReadLowerLimit:
            return ReadLowerLimit(station, channel);
        case RequestCode::ReadInputEnable:
            return ReadInputEnable(station, channel);
        case RequestCode::ReadSensorEnable:
            return ReadSensorEnable(station, channel);
        case RequestCode::ReadRawProtocol1:
            return ReadRawValue(station, RawLayout::Protocol1, channel);
        case RequestCode::ReadRawProtocol2:
            return ReadRawValue(station, RawLayout::Protocol2, channel);
        case RequestCode::ReadRawKestra:
            return ReadRawValue(station, RawLayout::Kestra, channel);
        // Detection, Write and ResetComm end here, as do numbers that name no code.
        default:
            return std::nullopt;
    }
}

// The request goes to station, while address is only the value written into the register.
DeviceRequest WriteStationAddress(std::uint8_t station, std::int32_t address) {
    return Write(RequestCode::Write, station, reg::StationAddress, StationAddressWord(address));
}

// The word is sent as given, with no check against the baud list; the same goes for the stop bits
// and the parity below.
DeviceRequest WriteBaudRate(std::uint8_t station, std::uint16_t value) {
    return Write(RequestCode::Write, station, reg::BaudRate, value);
}

DeviceRequest WriteStopBits(std::uint8_t station, std::uint16_t value) {
    return Write(RequestCode::Write, station, reg::StopBits, value);
}

DeviceRequest WriteParity(std::uint8_t station, std::uint16_t value) {
    return Write(RequestCode::Write, station, reg::Parity, value);
}

// Sent under the general write code, so unlike ResetComm its echo has no code of its own to be
// recognized by.
DeviceRequest Reboot(std::uint8_t station, std::uint16_t key) {
    return Write(RequestCode::Write, station, reg::Reboot, key);
}

// The module echoes the key; the echo confirms the reset.
DeviceRequest ResetComm(std::uint8_t station, std::uint16_t key) {
    // The separate code is what lets the reply be read as ResetConfirmed; under RequestCode::Write
    // it would count as a plain echo.
    return Write(RequestCode::ResetComm, station, reg::ResetComm, key);
}

// Takes a type code, not a list index; SensorTypeWord converts one to the other. The module has a
// single such register, so there is no channel to refuse.
DeviceRequest WriteSensorType(std::uint8_t station, std::uint16_t code) {
    return Write(RequestCode::Write, station, reg::SensorType, code);
}

// Expects the type code that AnalogTypeWord gives. That function returns nothing for an index
// outside its table, so the caller has to settle that case before calling.
std::optional<DeviceRequest> WriteAnalogType(std::uint8_t station, int channel,
                                             std::uint16_t code) {
    return ChannelWrite(station, reg::AnalogType, channel, code);
}

std::optional<DeviceRequest> WriteInputEnable(std::uint8_t station, int channel,
                                              std::uint16_t value) {
    return ChannelWrite(station, reg::InputEnable, channel, value);
}

std::optional<DeviceRequest> WriteSensorEnable(std::uint8_t station, int channel,
                                               std::uint16_t value) {
    // Same register and same code as WriteInputEnable, so equal arguments give equal requests;
    // only the meaning of value differs.
    return ChannelWrite(station, reg::InputEnable, channel, value);
}

// The caller scales to tenths: -12.5 is passed as -125 and goes out as 0xFF83.
std::optional<DeviceRequest> WriteUpperLimit(std::uint8_t station, int channel,
                                             std::int32_t tenths) {
    return ChannelWrite(station, reg::UpperLimit, channel, SignedWord(tenths));
}

std::optional<DeviceRequest> WriteLowerLimit(std::uint8_t station, int channel,
                                             std::int32_t tenths) {
    return ChannelWrite(station, reg::LowerLimit, channel, SignedWord(tenths));
}

// Unlike the limits, the number goes out without a factor: -5 becomes 0xFFFB.
std::optional<DeviceRequest> WriteCalibration(std::uint8_t station, int channel,
                                              std::int32_t value) {
    return ChannelWrite(station, reg::Calibration, channel, SignedWord(value));
}

// Overwrites registers 0x0258 .. 0x0263, which the sensor enable uses too.
DeviceRequest WriteAllInputEnable(std::uint8_t station, std::uint16_t value) {
    return AllChannelsWrite(station, reg::InputEnable, value);
}

// Covers 0x00C8 .. 0x00D3 with one type code, so differing types on single channels are lost.
DeviceRequest WriteAllAnalogType(std::uint8_t station, std::uint16_t code) {
    return AllChannelsWrite(station, reg::AnalogType, code);
}

// Only the low byte survives: -1, a list with nothing selected, becomes 0x00FF, and 256 becomes 0.
std::uint16_t ListIndexWord(int index) {
    return static_cast<std::uint8_t>(index);
}

std::optional<std::uint16_t> AnalogTypeWord(int index) {
    // The test must come before the cast to a byte, which would turn 256 into 0 and yield the code
    // of the first entry, 0x2A.
    if (index < 0 || index >= static_cast<int>(kAnalogTypeCodes.size()))
        return std::nullopt;
    std::uint8_t code = 0;
    Analog_ListIndex_to_type(static_cast<std::uint8_t>(index), code);
    return code;
}

// An index outside the table gives nothing rather than 0, because 0x00 is itself a code, that of
// entry 0. Index 2 gives 0x10.
std::optional<std::uint16_t> SensorTypeWord(int index) {
    if (index < 0 || index >= static_cast<int>(kSensorTypeCodes.size()))
        return std::nullopt;
    std::uint8_t code = 0;
    ListIndex_to_type(static_cast<std::uint8_t>(index), code);
    return code;
}

// Keeps the low 16 bits, so only -32768 .. 32767 read back unchanged as signed values; 40000
// becomes 0x9C40, which reads as -25536.
std::uint16_t SignedWord(std::int32_t value) {
    return static_cast<std::uint16_t>(value);
}

// 300 splits into 1 and 44 and gives 0x012C. From 0 to 65535 the result equals the plain number,
// but a negative value differs from SignedWord: -300 splits into -1 and -44 and gives 0xFFD4, not
// 0xFED4.
std::uint16_t StationAddressWord(std::int32_t value) {
    const std::int32_t high = value / 256;
    const std::int32_t low = value % 256;
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(high) << 8) |
                                      static_cast<std::uint8_t>(low));
}

}  // namespace velq
