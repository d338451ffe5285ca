#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "device/NumberInput.h"
#include "device/RegisterMap.h"
#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

class QIODevice;

namespace velq {

// The module's whole configuration as values: list fields hold the index of
// the window's list entry, number fields the register's value (tenths for
// the limits, whole units for the calibration).
struct ChannelConfig {
    int type = 0;    // index of kAnalogTypeEntries
    int enable = 2;  // index of kInputEnableEntries
    std::int32_t upper = 1000;
    std::int32_t lower = 0;
    std::int32_t calibration = 0;
    bool operator==(const ChannelConfig&) const = default;
};

struct ModuleConfig {
    // Line settings: stored by the module, taken at its next restart.
    std::int32_t station = 1;
    int baud = kBaudIndex9600;  // index of kBaudEntries
    int parity = 0;             // index of kParityEntries
    int stop = 0;               // index of kStopBitEntries
    int sensorType = 0;         // index of kSensorTypeEntries
    std::array<ChannelConfig, kChannelCount> channels{};
    bool operator==(const ModuleConfig&) const = default;
};

enum class ConfigField {
    Station,
    Baud,
    Parity,
    StopBits,
    SensorType,
    // per channel
    InputType,
    InputEnable,
    UpperLimit,
    LowerLimit,
    Calibration,
};

// One field of the configuration; channel is 0..11 for the per-channel
// fields and -1 for the others.
struct FieldRef {
    ConfigField field;
    int channel = -1;
    bool operator==(const FieldRef&) const = default;
};

bool IsChannelField(ConfigField field);
bool IsLineField(ConfigField field);
// Every field in the order a restore writes them: channel by channel (type
// first, as the limits are read in its units), then the sensor type, then the
// line settings.
std::vector<FieldRef> AllFields();

// The key of a field in the file and on the command line: "station", "baud",
// "parity", "stop", "sensor_type", "type", "enable", "upper", "lower",
// "calibration".
const char* FieldKey(ConfigField field);
std::optional<ConfigField> FieldFromKey(QStringView key);
// "CH3.upper", "baud": how a difference or a refusal names the field.
QString FieldName(FieldRef ref);

std::uint16_t FieldRegister(FieldRef ref);
std::int32_t FieldValue(const ModuleConfig& config, FieldRef ref);
void SetFieldValue(ModuleConfig& config, FieldRef ref, std::int32_t value);
// The register word of a field's value (a type code, an index, two's complement).
std::uint16_t FieldWord(const ModuleConfig& config, FieldRef ref);
// The value as the window shows it: the list entry, or the number text.
QString FieldText(const ModuleConfig& config, FieldRef ref);

// The module's station address as a configuration keeps it: the tooltip's
// 1~255, the addresses a module answers at.
inline constexpr NumberField kModuleStationField{"站地址设置", 0, 1, 255};
// The calibration register as the module takes it: the tooltip's
// -12.8~12.7 in the register's own steps. A wider value would only come back
// as a refusal from the module, halfway through a restore.
inline constexpr NumberField kModuleCalibrationField{"满量程校准", 0, -128, 127};

// Reads an operator's or a file's text for a field: a list entry (as the
// window lists it; case and, for the enable, off/slow/fast aside) or a number
// by the window's number fields (the station and the calibration by the
// module's ranges above). The value, or the reason it is refused.
std::variant<std::int32_t, QString> ParseFieldValue(ConfigField field, QStringView text);

// Where and why a file or a module's registers were refused.
struct ConfigRefusal {
    QString place;  // "line 3, column 7", "CH3.upper", "register 0x00CA"; empty for the whole file
    QString reason;
};

// --- the file ---------------------------------------------------------------

inline constexpr const char* kConfigFormatName = "velq-module-config";
inline constexpr int kConfigFormatVersion = 1;

// A configuration file is a few kilobytes; anything larger is no such file
// and is not read further.
inline constexpr qsizetype kMaxConfigFileSize = 1 << 20;

// Indented JSON, UTF-8, ending in a newline.
QByteArray ConfigToJson(const ModuleConfig& config);
// The whole file is checked before a value is taken: at most
// kMaxConfigFileSize bytes of valid JSON, no key twice in one object, the
// format name and version, only known keys, every field present and each
// value one the module holds exactly as written (no rounding).
std::variant<ModuleConfig, ConfigRefusal> ConfigFromJson(const QByteArray& json);
// The same from an open file or standard input, reading no more than one
// byte past the limit.
std::variant<ModuleConfig, ConfigRefusal> ConfigFromDevice(QIODevice& device);

// "place: reason", or the reason alone where the refusal has no place (a
// file too large): how the window and velq-cli both word a refusal.
QString RefusalText(const ConfigRefusal& refusal);
// A text from a file as a message quotes it: in double quotes, no more than
// 60 of its characters (then "…"), control characters as \u escapes.
QString QuoteFileText(QStringView text);

// --- the module ---------------------------------------------------------------

// Register values by address, as reads fill them.
using RegisterImage = std::map<std::uint16_t, std::uint16_t>;

// The reads that fetch a whole configuration: the line block, then each
// per-channel group, then the sensor type.
std::vector<ModbusRequest> ConfigReads(std::uint8_t station);
// Puts the values of a read's reply (a data reply with its CRC already
// checked) into the image; false when the reply does not carry the count
// the read asked for.
bool StoreReadReply(const ModbusRequest& read, const Bytes& reply, RegisterImage& image);
void StoreReadValues(const ModbusRequest& read, const std::vector<std::uint16_t>& values,
                     RegisterImage& image);
// A configuration from a full image, or the first register whose value the
// configuration cannot hold.
std::variant<ModuleConfig, ConfigRefusal> ConfigFromRegisters(const RegisterImage& image);

struct ConfigDifference {
    FieldRef field;
    QString now;   // as the module has it
    QString next;  // as the file has it
};
// Every field that differs, in write order.
std::vector<ConfigDifference> DiffConfigs(const ModuleConfig& now, const ModuleConfig& next);

struct ConfigWrite {
    FieldRef field;
    ModbusRequest request;  // function 06 of the field's register
};
// The writes that turn `now` into `next`, only where they differ: channels,
// sensor type, then the line settings when withLine is set.
std::vector<ConfigWrite> RestoreWrites(std::uint8_t station, const ModuleConfig& now,
                                       const ModuleConfig& next, bool withLine);
// The reads of ConfigReads that cover the registers written.
std::vector<ModbusRequest> ReadBackReads(std::uint8_t station,
                                         const std::vector<ConfigWrite>& writes);
// The writes whose register does not read back the value written.
std::vector<ConfigWrite> UnconfirmedWrites(const std::vector<ConfigWrite>& writes,
                                           const RegisterImage& readBack);

// What became of each write of a restore. A write that went out and got no
// answer (none, a damaged one, one that never ended) may have taken; only a
// refusal (an exception reply) or a write never sent is known not to have.
struct RestoreReport {
    std::vector<ConfigWrite> confirmed;    // echoed and read back as written
    std::vector<ConfigWrite> unconfirmed;  // echoed, the read-back did not show it
    std::vector<ConfigWrite> unanswered;   // sent without an answer: it may have taken
    std::vector<ConfigWrite> notWritten;   // refused, or never sent
};
// `echoed` writes from the first were answered; the `nextUnanswered` after
// them (one, or a block written in one request) went out without an answer. `readBack` holds what
// was read back, nothing where the read-back failed.
RestoreReport SortRestore(const std::vector<ConfigWrite>& writes, std::size_t echoed,
                          std::size_t nextUnanswered, const RegisterImage& readBack);

}  // namespace velq
