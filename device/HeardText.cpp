#include "device/HeardText.h"

#include <QCoreApplication>
#include <QStringList>

#include "device/ExceptionName.h"
#include "device/NumberText.h"
#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "serial/HexText.h"

namespace velq {

namespace {

enum class Shown {
    Channel,
    Limit,
    Word,
    Signed,
    Baud,
    StopBits,
    Parity,
    AnalogType,
    InputEnable,
    SensorType,
    Raw
};

struct Block {
    std::uint16_t base;
    const char* name;  // after the channel; empty for the channel value itself
    Shown shown;
};

// The per-channel registers, each kChannelCount long from its base.
constexpr Block kChannelBlocks[] = {
    {reg::ChannelValue, "", Shown::Channel},
    {reg::UpperLimit, QT_TRANSLATE_NOOP("HeardText", "上限"), Shown::Limit},
    {reg::LowerLimit, QT_TRANSLATE_NOOP("HeardText", "下限"), Shown::Limit},
    {reg::AnalogType, QT_TRANSLATE_NOOP("HeardText", "输入类型"), Shown::AnalogType},
    {reg::Calibration, QT_TRANSLATE_NOOP("HeardText", "校准"), Shown::Signed},
    {reg::InputEnable, QT_TRANSLATE_NOOP("HeardText", "使能"), Shown::InputEnable},
    {reg::RawValue, QT_TRANSLATE_NOOP("HeardText", "AD值"), Shown::Word},
    {reg::RawValueKestra, QT_TRANSLATE_NOOP("HeardText", "AD值"), Shown::Word},
};

struct Single {
    std::uint16_t address;
    const char* name;
    Shown shown;
};

constexpr Single kSingles[] = {
    {reg::StationAddress, QT_TRANSLATE_NOOP("HeardText", "站地址"), Shown::Word},
    {reg::BaudRate, QT_TRANSLATE_NOOP("HeardText", "波特率"), Shown::Baud},
    {reg::Temperature, QT_TRANSLATE_NOOP("HeardText", "模块温度"), Shown::Channel},
    {reg::RandomId, "ID", Shown::Word},
    {reg::StopBits, QT_TRANSLATE_NOOP("HeardText", "停止位"), Shown::StopBits},
    {reg::Parity, QT_TRANSLATE_NOOP("HeardText", "校验"), Shown::Parity},
    {reg::Reboot, QT_TRANSLATE_NOOP("HeardText", "重启模块"), Shown::Raw},
    {reg::SensorType, QT_TRANSLATE_NOOP("HeardText", "传感器输入类型"), Shown::SensorType},
    {reg::ResetComm, QT_TRANSLATE_NOOP("HeardText", "复位通信参数"), Shown::Raw},
};

// A text of this file in the words asked for: the chosen language, or the
// Chinese the files keep.
QString Say(HeardWords words, const char* source) {
    return words == HeardWords::Chosen ? QCoreApplication::translate("HeardText", source)
                                       : QString::fromUtf8(source);
}

QString Channels(int first, int count) {
    if (count == 1)
        return QStringLiteral("CH%1").arg(first + 1);
    return QStringLiteral("CH%1–CH%2").arg(first + 1).arg(first + count);
}

QString HexWord(std::uint32_t w) {
    return QStringLiteral("0x") + Hex(w, 4);
}

QString Registers(const ModbusRequest& request, HeardWords words) {
    if (request.count <= 1)
        return Say(words, QT_TRANSLATE_NOOP("HeardText", "寄存器 %1"))
            .arg(HexWord(request.address));
    return Say(words, QT_TRANSLATE_NOOP("HeardText", "寄存器 %1–%2"))
        .arg(HexWord(request.address), HexWord(request.address + request.count - 1u));
}

Shown ShownAt(std::uint16_t address) {
    for (const Single& s : kSingles)
        if (address == s.address)
            return s.shown;
    for (const Block& b : kChannelBlocks)
        if (address >= b.base && address < b.base + kChannelCount)
            return b.shown;
    return Shown::Raw;
}

// A list entry; the lists whose entries are words are marked for translation.
template <std::size_t N>
QString Entry(const std::array<std::string_view, N>& entries, std::uint16_t word,
              HeardWords words = HeardWords::Chinese) {
    if (word >= N)
        return HexWord(word);
    const std::string source(entries[word]);
    return words == HeardWords::Chosen ? QCoreApplication::translate("RegisterMap", source.c_str())
                                       : QString::fromStdString(source);
}

QString OneDecimal(std::int16_t tenths) {
    const int v = tenths;
    const int a = v < 0 ? -v : v;
    return QStringLiteral("%1%2.%3")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(a / 10)
        .arg(a % 10);
}

QString ExceptionText(const Bytes& reply, HeardWords words) {
    const std::uint8_t code = reply.size() >= 3 ? reply[2] : 0;
    return Say(words, QT_TRANSLATE_NOOP("HeardText", "异常 %1: %2"))
        .arg(Hex(code, 2), words == HeardWords::Chosen
                               ? QString::fromStdString(ExceptionName(code))
                               : QString::fromUtf8(ExceptionSourceName(code)));
}

QString Words(std::uint16_t address, const std::vector<std::uint16_t>& values, HeardWords words) {
    QStringList parts;
    for (std::size_t i = 0; i < values.size(); ++i)
        parts << RegisterWordText(static_cast<std::uint16_t>(address + i), values[i], words);
    return parts.join(QLatin1Char(' '));
}

QString HexBytes(const Bytes& bytes) {
    return QString::fromStdString(GetHEXString(bytes));
}

}  // namespace

QString RegisterSubject(const ModbusRequest& request, HeardWords words) {
    const int first = request.address;
    const int count = request.count == 0 ? 1 : request.count;
    for (const Single& s : kSingles)
        if (first == s.address && count == 1)
            return Say(words, s.name);
    for (const Block& b : kChannelBlocks) {
        // Raw values are input registers at 0x0000 too; function 04 reads them.
        if (first >= b.base && first + count <= b.base + kChannelCount) {
            const QString channels = Channels(first - b.base, count);
            const QString name = *b.name ? Say(words, b.name) : QString();
            return name.isEmpty() ? channels : channels + QLatin1Char(' ') + name;
        }
    }
    return Registers(request, words);
}

QString RegisterWordText(std::uint16_t address, std::uint16_t word, HeardWords words) {
    switch (ShownAt(address)) {
        case Shown::Channel:
            if (static_cast<std::int16_t>(word) == kErrorMark)
                return Say(words, QT_TRANSLATE_NOOP("HeardText", "错误"));
            return QString::fromStdString(ChannelValueText(static_cast<std::int16_t>(word)));
        case Shown::Limit:
            return OneDecimal(static_cast<std::int16_t>(word));
        case Shown::Word:
            return QString::fromStdString(UnsignedText(word));
        case Shown::Signed:
            return QString::fromStdString(WholeText(static_cast<std::int16_t>(word)));
        case Shown::Baud:
            return Entry(kBaudEntries, word);
        case Shown::StopBits:
            return Entry(kStopBitEntries, word);
        case Shown::Parity:
            return Entry(kParityEntries, word);
        case Shown::InputEnable:
            return Entry(kInputEnableEntries, word, words);
        case Shown::AnalogType: {
            const int index = AnalogTypeIndexOfWord(word);
            return index < 0 ? HexWord(word)
                             : Entry(kAnalogTypeEntries, static_cast<std::uint16_t>(index));
        }
        case Shown::SensorType: {
            std::uint8_t index = 0xFF;
            if (word <= 0xFF)
                type_to_ListIndex(static_cast<std::uint8_t>(word), index);
            return Entry(kSensorTypeEntries, index == 0xFF ? word : index);
        }
        case Shown::Raw:
            break;
    }
    return HexWord(word);
}

QString AskedText(const ModbusRequest& request, HeardWords words) {
    const bool read = request.function == fn::ReadHolding || request.function == fn::ReadInput;
    return (read ? Say(words, QT_TRANSLATE_NOOP("HeardText", "读取 %1"))
                 : Say(words, QT_TRANSLATE_NOOP("HeardText", "写 %1")))
        .arg(RegisterSubject(request, words));
}

QString AnsweredText(const ModbusRequest& request, const Bytes& reply, HeardWords words) {
    if (reply.size() >= 2 && (reply[1] & 0x80))
        return ExceptionText(reply, words);
    switch (request.function) {
        case fn::ReadHolding:
        case fn::ReadInput:
            if (const auto values = BlockWords(request, reply))
                return Words(request.address, *values, words);
            return HexBytes(reply);
        case fn::WriteSingle:
            // The echo repeats the value written.
            if (reply.size() >= 6)
                return RegisterWordText(
                    request.address, static_cast<std::uint16_t>(reply[4] << 8 | reply[5]), words);
            return HexBytes(reply);
        case fn::WriteMultiple:
            // The echo confirms the count: the values are the request's.
            return Words(request.address, request.values, words);
        default:
            return HexBytes(reply);
    }
}

HeardRow RowOf(const HeardEvent& e, HeardWords words) {
    HeardRow row;
    if (e.request) {
        row.atUs = e.requestFrame.firstUs;
        row.station = e.request->station;
        row.asked = AskedText(*e.request, words);
        row.split = e.requestFrame.split;
    } else {
        row.atUs = e.replyFrame.firstUs;
        if (!e.replyFrame.bytes.empty() && e.kind != HeardEvent::Kind::Noise)
            row.station = e.replyFrame.bytes[0];
    }
    row.split = row.split || e.replyFrame.split;
    switch (e.kind) {
        case HeardEvent::Kind::Pair:
            row.kind = e.IsException() ? Say(words, QT_TRANSLATE_NOOP("HeardText", "异常"))
                                       : Say(words, QT_TRANSLATE_NOOP("HeardText", "应答"));
            row.answered = AnsweredText(*e.request, e.replyFrame.bytes, words);
            row.replyMs = e.ReplyMs();
            break;
        case HeardEvent::Kind::Broadcast:
            row.kind = Say(words, QT_TRANSLATE_NOOP("HeardText", "广播"));
            if (e.request->function == fn::WriteSingle || e.request->function == fn::WriteMultiple)
                row.answered = Words(e.request->address, e.request->values, words);
            break;
        case HeardEvent::Kind::NoReply:
            row.kind = Say(words, QT_TRANSLATE_NOOP("HeardText", "无应答"));
            row.answered = row.kind;
            break;
        case HeardEvent::Kind::CrcError:
            row.kind = Say(words, QT_TRANSLATE_NOOP("HeardText", "校验错误"));
            row.answered = Say(words, QT_TRANSLATE_NOOP("HeardText", "校验错误: %1"))
                               .arg(HexBytes(e.replyFrame.bytes));
            break;
        case HeardEvent::Kind::Orphan:
            row.kind = Say(words, QT_TRANSLATE_NOOP("HeardText", "无请求"));
            row.answered = Say(words, QT_TRANSLATE_NOOP("HeardText", "无请求的应答: %1"))
                               .arg(HexBytes(e.replyFrame.bytes));
            break;
        case HeardEvent::Kind::Noise:
            row.kind = Say(words, QT_TRANSLATE_NOOP("HeardText", "噪声"));
            row.answered =
                Say(words, QT_TRANSLATE_NOOP("HeardText", "噪声 %1 字节: %2"))
                    .arg(QString::number(e.replyFrame.bytes.size()), HexBytes(e.replyFrame.bytes));
            break;
    }
    return row;
}

}  // namespace velq
