#include "device/ConfigRegisters.h"

#include <QCoreApplication>
#include <algorithm>

#include "device/RegisterBlock.h"
#include "serial/HexText.h"

namespace velq {

namespace {

namespace text {
constexpr const char* kRegisterPlace = QT_TRANSLATE_NOOP("ConfigRegisters", "寄存器 %1 (%2)");
constexpr const char* kNotRead = QT_TRANSLATE_NOOP("ConfigRegisters", "未读取");
constexpr const char* kNoEntry =
    QT_TRANSLATE_NOOP("ConfigRegisters", "模块中的值为 %1, 该字段没有对应的选项");
}  // namespace text

// A text of the table above in the chosen language.
QString Text(const char* source) {
    return QCoreApplication::translate("ConfigRegisters", source);
}

}  // namespace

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
    const auto words = BlockWords(read, reply);
    if (!words)
        return false;
    StoreReadValues(read, *words, image);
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
        const QString place = Text(text::kRegisterPlace).arg(HexWord(address), FieldName(ref));
        const auto it = image.find(address);
        if (it == image.end())
            return ConfigRefusal{place, Text(text::kNotRead)};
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
            case ConfigField::InputType:
                if (const int index = AnalogTypeIndexOfWord(word); index >= 0)
                    value = index;
                break;
            case ConfigField::UpperLimit:
            case ConfigField::LowerLimit:
            case ConfigField::Calibration:
                value = static_cast<std::int16_t>(word);
                break;
        }
        if (!value)
            return ConfigRefusal{place, Text(text::kNoEntry).arg(HexWord(word))};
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

RestoreReport SortRestore(const std::vector<ConfigWrite>& writes, std::size_t echoed,
                          std::size_t nextUnanswered, const RegisterImage& readBack) {
    RestoreReport r;
    echoed = std::min(echoed, writes.size());
    for (std::size_t i = 0; i < echoed; ++i) {
        const bool shown = UnconfirmedWrites({writes[i]}, readBack).empty();
        (shown ? r.confirmed : r.unconfirmed).push_back(writes[i]);
    }
    std::size_t next = echoed;
    for (std::size_t k = 0; k < nextUnanswered && next < writes.size(); ++k)
        r.unanswered.push_back(writes[next++]);
    r.notWritten.assign(writes.begin() + static_cast<std::ptrdiff_t>(next), writes.end());
    return r;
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
