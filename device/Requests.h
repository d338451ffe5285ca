#pragma once

#include <cstdint>
#include <optional>

#include "device/RawValues.h"
#include "device/RequestCode.h"
#include "modbus/ModbusRequest.h"

namespace velq {

// One request to the module and the kind of reply it awaits.
struct DeviceRequest {
    RequestCode code = RequestCode::Write;
    ModbusRequest request;

    bool operator==(const DeviceRequest&) const = default;
};

// Every read and write of the module, built from the register map. A channel
// is 0 for CH1 .. 11 for CH12; a per-channel request for any other channel is
// nothing, never a request to a register of another kind.

// Reads of one register, function 03.
std::optional<DeviceRequest> ReadChannelValue(std::uint8_t station, int channel);
DeviceRequest ReadAllChannelValues(std::uint8_t station);  // count 12
DeviceRequest ReadTemperature(std::uint8_t station);
DeviceRequest ReadStationAddress(std::uint8_t station);
DeviceRequest ReadBaudRate(std::uint8_t station);
DeviceRequest ReadRandomId(std::uint8_t station);
DeviceRequest ReadSensorType(std::uint8_t station);
DeviceRequest ReadStopBits(std::uint8_t station);
DeviceRequest ReadParity(std::uint8_t station);
std::optional<DeviceRequest> ReadAnalogType(std::uint8_t station, int channel);
std::optional<DeviceRequest> ReadCalibration(std::uint8_t station, int channel);
std::optional<DeviceRequest> ReadUpperLimit(std::uint8_t station, int channel);
std::optional<DeviceRequest> ReadLowerLimit(std::uint8_t station, int channel);
std::optional<DeviceRequest> ReadInputEnable(std::uint8_t station, int channel);
std::optional<DeviceRequest> ReadSensorEnable(std::uint8_t station, int channel);
// The raw converter value; protocol 2 reads the input registers (function 04).
std::optional<DeviceRequest> ReadRawValue(std::uint8_t station, RawLayout layout, int channel);

// The read that answers under code, for station and channel (the channel of
// a channel-value code is its own); nothing for a code that no read sets.
std::optional<DeviceRequest> ReadFor(RequestCode code, std::uint8_t station, int channel);

// Writes of one register, function 06.
DeviceRequest WriteStationAddress(std::uint8_t station, std::int32_t address);
// value: a list-index word (ListIndexWord) for these three.
DeviceRequest WriteBaudRate(std::uint8_t station, std::uint16_t value);
DeviceRequest WriteStopBits(std::uint8_t station, std::uint16_t value);
DeviceRequest WriteParity(std::uint8_t station, std::uint16_t value);
// The keys: the module acts only on its own key.
DeviceRequest Reboot(std::uint8_t station, std::uint16_t key);
DeviceRequest ResetComm(std::uint8_t station, std::uint16_t key);
DeviceRequest WriteSensorType(std::uint8_t station, std::uint16_t code);
std::optional<DeviceRequest> WriteAnalogType(std::uint8_t station, int channel, std::uint16_t code);
std::optional<DeviceRequest> WriteInputEnable(std::uint8_t station, int channel,
                                              std::uint16_t value);
std::optional<DeviceRequest> WriteSensorEnable(std::uint8_t station, int channel,
                                               std::uint16_t value);
// In tenths.
std::optional<DeviceRequest> WriteUpperLimit(std::uint8_t station, int channel,
                                             std::int32_t tenths);
std::optional<DeviceRequest> WriteLowerLimit(std::uint8_t station, int channel,
                                             std::int32_t tenths);
// Unscaled.
std::optional<DeviceRequest> WriteCalibration(std::uint8_t station, int channel,
                                              std::int32_t value);

// Function 10: one value into the register of all twelve channels.
DeviceRequest WriteAllInputEnable(std::uint8_t station, std::uint16_t value);
DeviceRequest WriteAllAnalogType(std::uint8_t station, std::uint16_t code);

// Register words.
// A list-index register: high byte 00, low byte the index.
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
