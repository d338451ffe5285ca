#include "device/ConfigModel.h"

#include <QCoreApplication>
#include <QStringList>
#include <string>

#include "device/NumberText.h"
#include "serial/HexText.h"

namespace velq {

namespace {

namespace text {
constexpr const char* kNotInList = QT_TRANSLATE_NOOP("ConfigModel", "%1 不是以下之一: %2");
constexpr const char* kUnknownField = QT_TRANSLATE_NOOP("ConfigModel", "未知字段");
}  // namespace text

// A text of the table above in the chosen language.
QString Text(const char* source) {
    return QCoreApplication::translate("ConfigModel", source);
}

template <std::size_t N>
QString EntryText(const std::array<std::string_view, N>& entries, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return QStringLiteral("?");
    return QString::fromUtf8(entries[index].data(), static_cast<qsizetype>(entries[index].size()));
}

template <std::size_t N>
QString EntryList(const std::array<std::string_view, N>& entries) {
    QStringList all;
    for (std::size_t i = 0; i < N; ++i)
        all << EntryText(entries, static_cast<int>(i));
    return all.join(QStringLiteral(", "));
}

template <std::size_t N>
int FindEntry(const std::array<std::string_view, N>& entries, QStringView text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text.compare(EntryText(entries, static_cast<int>(i)), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

template <std::size_t N>
std::variant<std::int32_t, QString> ListValue(const std::array<std::string_view, N>& entries,
                                              QStringView text) {
    const int i = FindEntry(entries, text.trimmed());
    if (i >= 0)
        return i;
    return Text(text::kNotInList).arg(QuoteFileText(text), EntryList(entries));
}

std::variant<std::int32_t, QString> NumberValue(const NumberField& field, QStringView text) {
    const ScaledNumber n = ParseField(text, field);
    if (n.status == NumberStatus::Ok)
        return static_cast<std::int32_t>(n.value);
    return NumberRefusal(field, n.status);
}

}  // namespace

const NumberField& FieldOfNumber(ConfigField field) {
    switch (field) {
        case ConfigField::UpperLimit:
            return kUpperLimitField;
        case ConfigField::LowerLimit:
            return kLowerLimitField;
        case ConfigField::Calibration:
            return kModuleCalibrationField;
        default:
            return kModuleStationField;
    }
}

bool IsChannelField(ConfigField field) {
    return field >= ConfigField::InputType;
}

bool IsLineField(ConfigField field) {
    return field <= ConfigField::StopBits;
}

std::vector<FieldRef> AllFields() {
    std::vector<FieldRef> all;
    for (int ch = 0; ch < kChannelCount; ++ch)
        for (ConfigField f : kChannelFields)
            all.push_back({f, ch});
    all.push_back({ConfigField::SensorType});
    for (ConfigField f : kLineFields)
        all.push_back({f});
    return all;
}

const char* FieldKey(ConfigField field) {
    switch (field) {
        case ConfigField::Station:
            return "station";
        case ConfigField::Baud:
            return "baud";
        case ConfigField::Parity:
            return "parity";
        case ConfigField::StopBits:
            return "stop";
        case ConfigField::SensorType:
            return "sensor_type";
        case ConfigField::InputType:
            return "type";
        case ConfigField::InputEnable:
            return "enable";
        case ConfigField::UpperLimit:
            return "upper";
        case ConfigField::LowerLimit:
            return "lower";
        case ConfigField::Calibration:
            return "calibration";
    }
    return "";
}

std::optional<ConfigField> FieldFromKey(QStringView key) {
    for (int f = 0; f <= static_cast<int>(ConfigField::Calibration); ++f)
        if (key == QLatin1String(FieldKey(static_cast<ConfigField>(f))))
            return static_cast<ConfigField>(f);
    return std::nullopt;
}

QString FieldName(FieldRef ref) {
    const QString key = QLatin1String(FieldKey(ref.field));
    if (IsChannelField(ref.field))
        return QStringLiteral("CH%1.%2").arg(ref.channel + 1).arg(key);
    if (IsLineField(ref.field))
        return QStringLiteral("line.") + key;
    return key;
}

std::uint16_t FieldRegister(FieldRef ref) {
    const auto ch = static_cast<std::uint16_t>(ref.channel < 0 ? 0 : ref.channel);
    switch (ref.field) {
        case ConfigField::Station:
            return reg::StationAddress;
        case ConfigField::Baud:
            return reg::BaudRate;
        case ConfigField::Parity:
            return reg::Parity;
        case ConfigField::StopBits:
            return reg::StopBits;
        case ConfigField::SensorType:
            return reg::SensorType;
        case ConfigField::InputType:
            return reg::AnalogType + ch;
        case ConfigField::InputEnable:
            return reg::InputEnable + ch;
        case ConfigField::UpperLimit:
            return reg::UpperLimit + ch;
        case ConfigField::LowerLimit:
            return reg::LowerLimit + ch;
        case ConfigField::Calibration:
            return reg::Calibration + ch;
    }
    return 0;
}

std::int32_t FieldValue(const ModuleConfig& config, FieldRef ref) {
    switch (ref.field) {
        case ConfigField::Station:
            return config.station;
        case ConfigField::Baud:
            return config.baud;
        case ConfigField::Parity:
            return config.parity;
        case ConfigField::StopBits:
            return config.stop;
        case ConfigField::SensorType:
            return config.sensorType;
        default:
            break;
    }
    const ChannelConfig& c = config.channels.at(ref.channel);
    switch (ref.field) {
        case ConfigField::InputType:
            return c.type;
        case ConfigField::InputEnable:
            return c.enable;
        case ConfigField::UpperLimit:
            return c.upper;
        case ConfigField::LowerLimit:
            return c.lower;
        default:
            return c.calibration;
    }
}

void SetFieldValue(ModuleConfig& config, FieldRef ref, std::int32_t value) {
    switch (ref.field) {
        case ConfigField::Station:
            config.station = value;
            return;
        case ConfigField::Baud:
            config.baud = value;
            return;
        case ConfigField::Parity:
            config.parity = value;
            return;
        case ConfigField::StopBits:
            config.stop = value;
            return;
        case ConfigField::SensorType:
            config.sensorType = value;
            return;
        default:
            break;
    }
    ChannelConfig& c = config.channels.at(ref.channel);
    switch (ref.field) {
        case ConfigField::InputType:
            c.type = value;
            return;
        case ConfigField::InputEnable:
            c.enable = value;
            return;
        case ConfigField::UpperLimit:
            c.upper = value;
            return;
        case ConfigField::LowerLimit:
            c.lower = value;
            return;
        default:
            c.calibration = value;
            return;
    }
}

std::uint16_t FieldWord(const ModuleConfig& config, FieldRef ref) {
    const std::int32_t v = FieldValue(config, ref);
    switch (ref.field) {
        case ConfigField::InputType:
            return kAnalogTypeCodes.at(v);
        case ConfigField::SensorType:
            return kSensorTypeCodes.at(v);
        default:
            return static_cast<std::uint16_t>(v);
    }
}

QString FieldText(const ModuleConfig& config, FieldRef ref) {
    const std::int32_t v = FieldValue(config, ref);
    switch (ref.field) {
        case ConfigField::Station:
            return QString::fromStdString(WholeText(v));
        case ConfigField::Baud:
            return EntryText(kBaudEntries, v);
        case ConfigField::Parity:
            return EntryText(kParityEntries, v);
        case ConfigField::StopBits:
            return EntryText(kStopBitEntries, v);
        case ConfigField::SensorType:
            return EntryText(kSensorTypeEntries, v);
        case ConfigField::InputType:
            return EntryText(kAnalogTypeEntries, v);
        case ConfigField::InputEnable:
            return EntryText(kInputEnableEntries, v);
        case ConfigField::UpperLimit:
        case ConfigField::LowerLimit:
            return QString::fromStdString(TenthsText(v));
        case ConfigField::Calibration:
            return QString::fromStdString(WholeText(v));
    }
    return {};
}

std::variant<std::int32_t, QString> ParseFieldValue(ConfigField field, QStringView text) {
    switch (field) {
        case ConfigField::Station:
        case ConfigField::UpperLimit:
        case ConfigField::LowerLimit:
        case ConfigField::Calibration:
            return NumberValue(FieldOfNumber(field), text);
        case ConfigField::Baud: {
            auto v = ListValue(kBaudEntries, text);
            // The window's baud list never keeps 43000 either.
            if (auto* i = std::get_if<std::int32_t>(&v); i && *i == kBaudIndex43000)
                return QCoreApplication::translate("ConfigModel", "PC端不支持43000");
            return v;
        }
        case ConfigField::Parity:
            return ListValue(kParityEntries, text);
        case ConfigField::StopBits: {
            // "1" and "2" as well as the list's "1.0" and "2.0".
            const ScaledNumber n = ParseScaledDecimal(text, 1, 10, 20);
            if (n.status == NumberStatus::Ok && n.value % 5 == 0)
                return static_cast<std::int32_t>((n.value - 10) / 5);
            return ListValue(kStopBitEntries, text);
        }
        case ConfigField::SensorType:
            return ListValue(kSensorTypeEntries, text);
        case ConfigField::InputType:
            return ListValue(kAnalogTypeEntries, text);
        case ConfigField::InputEnable: {
            // Off, slow, fast for a terminal that cannot type the list's texts.
            static constexpr const char* kAliases[] = {"off", "slow", "fast"};
            for (int i = 0; i < 3; ++i)
                if (text.trimmed().compare(QLatin1String(kAliases[i]), Qt::CaseInsensitive) == 0)
                    return i;
            return ListValue(kInputEnableEntries, text);
        }
    }
    return Text(text::kUnknownField);
}

QString QuoteFileText(QStringView text) {
    QString out = QStringLiteral("\"");
    qsizetype taken = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (taken == kMaxQuoted) {
            out += QStringLiteral("…");
            break;
        }
        const QChar c = text[i];
        // Control characters would act on a terminal; they are shown as escapes.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            out += QStringLiteral("\\u") + Hex(c.unicode(), 4, HexLetters::Lower);
        else
            out += c;
        // A pair of surrogates is one character and stays whole.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            out += text[++i];
        ++taken;
    }
    return out + QLatin1Char('"');
}

QString RefusalText(const ConfigRefusal& refusal) {
    return refusal.place.isEmpty() ? refusal.reason
                                   : refusal.place + QStringLiteral(": ") + refusal.reason;
}

}  // namespace velq
