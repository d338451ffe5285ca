#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <cstdint>

#include "device/MessageIcon.h"

namespace velq {

enum class NumberStatus { Ok, Empty, NotANumber, OutOfRange };

struct ScaledNumber {
    NumberStatus status = NumberStatus::NotANumber;
    std::int64_t value = 0;  // meaningful only when status is Ok
};

// A text box whose text a command turns into a register value.
struct NumberField {
    const char* name;  // as the operator knows the box (UTF-8, marked for translation)
    int scale;         // decimal places the register keeps: 0 whole units, 1 tenths
    std::int64_t min;  // accepted range, in register units (after scaling)
    std::int64_t max;
};

// Slaveaddr: one byte on the line. Anything above 255 would wrap onto
// another station (256 is the broadcast address 0), so it is refused.
inline constexpr NumberField kStationField{QT_TRANSLATE_NOOP("NumberInput", "站地址"), 0, 0, 255};
// fhGPRSaddr: the module's address register is unsigned 16-bit; a value
// outside it would be written wrapped.
inline constexpr NumberField kStationValueField{QT_TRANSLATE_NOOP("NumberInput", "站地址设置"), 0,
                                                0, 65535};
// Conversion_H / Conversion_L: the registers hold tenths.
inline constexpr NumberField kUpperLimitField{QT_TRANSLATE_NOOP("NumberInput", "物理量上限"), 1,
                                              -32768, 32767};
inline constexpr NumberField kLowerLimitField{QT_TRANSLATE_NOOP("NumberInput", "物理量下限"), 1,
                                              -32768, 32767};
// just1: written rounded and unscaled.
inline constexpr NumberField kCalibrationField{QT_TRANSLATE_NOOP("NumberInput", "满量程校准"), 0,
                                               -32768, 32767};

// Reads operator text as a decimal number: optional sign, digits, optionally
// a point and more digits, with spaces around it allowed. Full-width digits,
// sign and point (as a Chinese input method types them) count as ASCII.
// The result is the exact value times 10^scale, rounded half to even, and
// OutOfRange when it lies outside min..max. scale is 0..9.
ScaledNumber ParseScaledDecimal(QStringView text, int scale, std::int64_t min, std::int64_t max);

inline ScaledNumber ParseField(QStringView text, const NumberField& field) {
    return ParseScaledDecimal(text, field.scale, field.min, field.max);
}

// "-3276.8~3276.7": what the field accepts, in the units the operator types.
QString AcceptedRange(const NumberField& field);

// The message for a refused text; it names the field and what it accepts.
QString NumberRefusal(const NumberField& field, NumberStatus status);
inline constexpr MsgIcon kNumberRefusalIcon = MsgIcon::Warning;

}  // namespace velq
