#include "device/ModuleConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QStringList>

#include "device/NumberText.h"

namespace velq {

namespace {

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
    return QStringLiteral("\"%1\" is not one of %2").arg(text.toString(), EntryList(entries));
}

std::variant<std::int32_t, QString> NumberValue(const NumberField& field, QStringView text) {
    const ScaledNumber n = ParseField(text, field);
    if (n.status == NumberStatus::Ok)
        return static_cast<std::int32_t>(n.value);
    return NumberRefusal(field, n.status);
}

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

QString Hex4(std::uint16_t v) {
    return QStringLiteral("0x") +
           QString::number(v, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Line and column (from 1) of a byte offset, for a JSON parse error.
QString PlaceOfOffset(const QByteArray& json, int offset) {
    int line = 1;
    int column = 1;
    for (int i = 0; i < offset && i < json.size(); ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(json[i]) & 0xC0) != 0x80) {
            ++column;  // count characters, not UTF-8 continuation bytes
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

struct FileRefused {
    ConfigRefusal refusal;
};

[[noreturn]] void Refuse(const QString& place, const QString& reason) {
    throw FileRefused{{place, reason}};
}

// Keys of an object that the reader does not know are refused, so a typing
// error in a hand-edited file never passes as "not set".
void CheckKeys(const QJsonObject& object, const QStringList& known, const QString& path) {
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.contains(it.key()))
            Refuse(path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key(),
                   QStringLiteral("unknown key"));
}

QJsonValue Member(const QJsonObject& object, const QString& key, const QString& place) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined())
        Refuse(place, QStringLiteral("missing"));
    return v;
}

// A field's value in the file: list fields are texts, number fields numbers.
std::int32_t FileValue(const QJsonValue& v, ConfigField field, const QString& place) {
    QString text;
    const bool number = field == ConfigField::Station || field == ConfigField::UpperLimit ||
                        field == ConfigField::LowerLimit || field == ConfigField::Calibration;
    if (number) {
        if (!v.isDouble())
            Refuse(place, QStringLiteral("a number is expected"));
        text = QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    } else {
        if (!v.isString())
            Refuse(place, QStringLiteral("a text is expected"));
        text = v.toString();
    }
    auto parsed = ParseFieldValue(field, text);
    if (auto* reason = std::get_if<QString>(&parsed))
        Refuse(place, *reason);
    return std::get<std::int32_t>(parsed);
}

QJsonValue JsonValue(const ModuleConfig& config, FieldRef ref) {
    switch (ref.field) {
        case ConfigField::Station:
        case ConfigField::Calibration:
            return FieldValue(config, ref);
        case ConfigField::UpperLimit:
        case ConfigField::LowerLimit:
            return FieldValue(config, ref) / 10.0;
        default:
            return FieldText(config, ref);
    }
}

inline constexpr ConfigField kLineFields[] = {ConfigField::Station, ConfigField::Baud,
                                              ConfigField::StopBits, ConfigField::Parity};
inline constexpr ConfigField kChannelFields[] = {ConfigField::InputType, ConfigField::InputEnable,
                                                 ConfigField::UpperLimit, ConfigField::LowerLimit,
                                                 ConfigField::Calibration};

}  // namespace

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
                return QStringLiteral("PC端不支持43000");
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
    return QStringLiteral("unknown field");
}

QByteArray ConfigToJson(const ModuleConfig& config) {
    QJsonObject line;
    for (ConfigField f : kLineFields)
        line.insert(QLatin1String(FieldKey(f)), JsonValue(config, {f}));
    QJsonArray channels;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QJsonObject c;
        c.insert(QStringLiteral("channel"), ch + 1);
        for (ConfigField f : kChannelFields)
            c.insert(QLatin1String(FieldKey(f)), JsonValue(config, {f, ch}));
        channels.append(c);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(kConfigFormatName));
    root.insert(QStringLiteral("version"), kConfigFormatVersion);
    root.insert(QStringLiteral("line"), line);
    root.insert(QLatin1String(FieldKey(ConfigField::SensorType)),
                JsonValue(config, {ConfigField::SensorType}));
    root.insert(QStringLiteral("channels"), channels);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::variant<ModuleConfig, ConfigRefusal> ConfigFromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return ConfigRefusal{PlaceOfOffset(json, error.offset),
                             QStringLiteral("not valid JSON: ") + error.errorString()};
    try {
        if (!doc.isObject())
            Refuse(QStringLiteral("top level"), QStringLiteral("a JSON object is expected"));
        const QJsonObject root = doc.object();
        const QString format = QString::fromLatin1(kConfigFormatName);
        if (root.value(QStringLiteral("format")).toString() != format)
            Refuse(QStringLiteral("format"),
                   QStringLiteral("not a module configuration (\"format\": \"%1\" expected)")
                       .arg(format));
        const QJsonValue version = root.value(QStringLiteral("version"));
        if (!version.isDouble() || version.toDouble() != kConfigFormatVersion)
            Refuse(QStringLiteral("version"),
                   QStringLiteral("unknown version %1; this program reads version %2")
                       .arg(version.isDouble() ? QString::number(version.toDouble())
                                               : QStringLiteral("(none or not a number)"))
                       .arg(kConfigFormatVersion));
        CheckKeys(root,
                  {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("line"),
                   QLatin1String(FieldKey(ConfigField::SensorType)), QStringLiteral("channels")},
                  {});

        ModuleConfig config;
        const QJsonValue lineValue = Member(root, QStringLiteral("line"), QStringLiteral("line"));
        if (!lineValue.isObject())
            Refuse(QStringLiteral("line"), QStringLiteral("an object is expected"));
        const QJsonObject line = lineValue.toObject();
        QStringList lineKeys;
        for (ConfigField f : kLineFields)
            lineKeys << QLatin1String(FieldKey(f));
        CheckKeys(line, lineKeys, QStringLiteral("line"));
        for (ConfigField f : kLineFields) {
            const QString place = FieldName({f});
            SetFieldValue(config, {f},
                          FileValue(Member(line, QLatin1String(FieldKey(f)), place), f, place));
        }

        const ConfigField sensor = ConfigField::SensorType;
        const QString sensorPlace = FieldName({sensor});
        config.sensorType = FileValue(Member(root, QLatin1String(FieldKey(sensor)), sensorPlace),
                                      sensor, sensorPlace);

        const QJsonValue channelsValue =
            Member(root, QStringLiteral("channels"), QStringLiteral("channels"));
        if (!channelsValue.isArray())
            Refuse(QStringLiteral("channels"), QStringLiteral("a list of channels is expected"));
        const QJsonArray channels = channelsValue.toArray();
        if (channels.size() != kChannelCount)
            Refuse(QStringLiteral("channels"), QStringLiteral("%1 channels expected, found %2")
                                                   .arg(kChannelCount)
                                                   .arg(channels.size()));
        QStringList channelKeys{QStringLiteral("channel")};
        for (ConfigField f : kChannelFields)
            channelKeys << QLatin1String(FieldKey(f));
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const QString path = QStringLiteral("channels[%1]").arg(ch);
            if (!channels[ch].isObject())
                Refuse(path, QStringLiteral("an object is expected"));
            const QJsonObject c = channels[ch].toObject();
            CheckKeys(c, channelKeys, path);
            // The list is in channel order; the number says so to a reader.
            const QJsonValue number = c.value(QStringLiteral("channel"));
            if (!number.isUndefined() && number.toDouble(-1) != ch + 1)
                Refuse(path + QStringLiteral(".channel"),
                       QStringLiteral("channel %1 expected here").arg(ch + 1));
            for (ConfigField f : kChannelFields) {
                const QString place = FieldName({f, ch});
                SetFieldValue(config, {f, ch},
                              FileValue(Member(c, QLatin1String(FieldKey(f)), place), f, place));
            }
        }
        return config;
    } catch (const FileRefused& refused) {
        return refused.refusal;
    }
}

std::vector<ModbusRequest> ConfigReads(std::uint8_t station) {
    const auto read = [station](std::uint16_t address, std::uint16_t count) {
        return ModbusRequest{station, fn::ReadHolding, address, count, {}};
    };
    // Station to parity are one block with the temperature and the ID between.
    return {
        read(reg::StationAddress, reg::Parity - reg::StationAddress + 1),
        read(reg::AnalogType, kChannelCount),
        read(reg::InputEnable, kChannelCount),
        read(reg::UpperLimit, kChannelCount),
        read(reg::LowerLimit, kChannelCount),
        read(reg::Calibration, kChannelCount),
        read(reg::SensorType, 1),
    };
}

bool StoreReadReply(const ModbusRequest& read, const Bytes& reply, RegisterImage& image) {
    const std::size_t bytes = 2u * read.count;
    if (reply.size() != 3 + bytes + 2 || reply[2] != bytes)
        return false;
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < read.count; ++i)
        values.push_back(static_cast<std::uint16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]));
    StoreReadValues(read, values, image);
    return true;
}

void StoreReadValues(const ModbusRequest& read, const std::vector<std::uint16_t>& values,
                     RegisterImage& image) {
    for (std::size_t i = 0; i < values.size() && i < read.count; ++i)
        image[static_cast<std::uint16_t>(read.address + i)] = values[i];
}

std::variant<ModuleConfig, ConfigRefusal> ConfigFromRegisters(const RegisterImage& image) {
    ModuleConfig config;
    for (const FieldRef ref : AllFields()) {
        const std::uint16_t address = FieldRegister(ref);
        const QString place = QStringLiteral("register %1 (%2)").arg(Hex4(address), FieldName(ref));
        const auto it = image.find(address);
        if (it == image.end())
            return ConfigRefusal{place, QStringLiteral("not read")};
        const std::uint16_t word = it->second;
        std::optional<std::int32_t> value;
        switch (ref.field) {
            case ConfigField::Station:
                if (word >= kModuleStationField.min && word <= kModuleStationField.max)
                    value = word;
                break;
            case ConfigField::Baud:
                if (word < kBaudEntries.size())
                    value = word;
                break;
            case ConfigField::Parity:
                if (word < kParityEntries.size())
                    value = word;
                break;
            case ConfigField::StopBits:
                if (word < kStopBitEntries.size())
                    value = word;
                break;
            case ConfigField::InputEnable:
                if (word < kInputEnableEntries.size())
                    value = word;
                break;
            case ConfigField::SensorType:
                for (std::size_t i = 0; i < kSensorTypeCodes.size(); ++i)
                    if (word == kSensorTypeCodes[i])
                        value = static_cast<std::int32_t>(i);
                break;
            case ConfigField::InputType: {
                std::int16_t index = -1;
                if (word <= 0xFF)
                    Analog_type_to_ListIndex(static_cast<std::uint8_t>(word), index);
                if (index >= 0)
                    value = index;
                break;
            }
            case ConfigField::UpperLimit:
            case ConfigField::LowerLimit:
            case ConfigField::Calibration:
                value = static_cast<std::int16_t>(word);
                break;
        }
        if (!value)
            return ConfigRefusal{
                place, QStringLiteral("the module holds %1, which the field has no entry for")
                           .arg(Hex4(word))};
        SetFieldValue(config, ref, *value);
    }
    return config;
}

std::vector<ConfigDifference> DiffConfigs(const ModuleConfig& now, const ModuleConfig& next) {
    std::vector<ConfigDifference> diffs;
    for (const FieldRef ref : AllFields())
        if (FieldValue(now, ref) != FieldValue(next, ref))
            diffs.push_back({ref, FieldText(now, ref), FieldText(next, ref)});
    return diffs;
}

std::vector<ConfigWrite> RestoreWrites(std::uint8_t station, const ModuleConfig& now,
                                       const ModuleConfig& next, bool withLine) {
    std::vector<ConfigWrite> writes;
    for (const FieldRef ref : AllFields()) {
        if (IsLineField(ref.field) && !withLine)
            continue;
        if (FieldValue(now, ref) == FieldValue(next, ref))
            continue;
        writes.push_back(
            {ref, ModbusRequest{
                      station, fn::WriteSingle, FieldRegister(ref), 1, {FieldWord(next, ref)}}});
    }
    return writes;
}

std::vector<ModbusRequest> ReadBackReads(std::uint8_t station,
                                         const std::vector<ConfigWrite>& writes) {
    std::vector<ModbusRequest> reads;
    for (const ModbusRequest& read : ConfigReads(station)) {
        for (const ConfigWrite& w : writes) {
            if (w.request.address >= read.address &&
                w.request.address < read.address + read.count) {
                reads.push_back(read);
                break;
            }
        }
    }
    return reads;
}

std::vector<ConfigWrite> UnconfirmedWrites(const std::vector<ConfigWrite>& writes,
                                           const RegisterImage& readBack) {
    std::vector<ConfigWrite> unconfirmed;
    for (const ConfigWrite& w : writes) {
        const auto it = readBack.find(w.request.address);
        if (it == readBack.end() || w.request.values.empty() || it->second != w.request.values[0])
            unconfirmed.push_back(w);
    }
    return unconfirmed;
}

}  // namespace velq
