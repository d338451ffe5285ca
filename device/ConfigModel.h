#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "device/NumberInput.h"
#include "device/RegisterMap.h"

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
// The line fields and a channel's fields, in the order the file lists them
// and a restore writes them.
inline constexpr ConfigField kLineFields[] = {ConfigField::Station, ConfigField::Baud,
                                              ConfigField::StopBits, ConfigField::Parity};
inline constexpr ConfigField kChannelFields[] = {ConfigField::InputType, ConfigField::InputEnable,
                                                 ConfigField::UpperLimit, ConfigField::LowerLimit,
                                                 ConfigField::Calibration};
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
inline constexpr NumberField kModuleStationField{QT_TRANSLATE_NOOP("NumberInput", "站地址设置"), 0,
                                                 1, 255};
// The calibration register as the module takes it: the tooltip's
// -12.8~12.7 in the register's own steps. A wider value would only come back
// as a refusal from the module, halfway through a restore.
inline constexpr NumberField kModuleCalibrationField{QT_TRANSLATE_NOOP("NumberInput", "满量程校准"),
                                                     0, -128, 127};
// The number field a number field's text is read by: the station, the limits
// or the calibration.
const NumberField& FieldOfNumber(ConfigField field);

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

// "place: reason", or the reason alone where the refusal has no place (a
// file too large): how the window and velq-cli both word a refusal.
QString RefusalText(const ConfigRefusal& refusal);
// At most this many characters of a file go into a message: a refused value
// may be megabytes long.
inline constexpr qsizetype kMaxQuoted = 60;
// A text from a file as a message quotes it: in double quotes, no more than
// 60 of its characters (then "…"), control characters as \u escapes.
QString QuoteFileText(QStringView text);

}  // namespace velq
