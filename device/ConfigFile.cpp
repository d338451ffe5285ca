/*
 * Converts a module configuration to JSON text and back, and refuses a file that does not match
 * the format exactly. Reading runs from ConfigFromDevice, which collects the bytes, to
 * ConfigFromJson, which parses them with QJsonDocument and then scans the same bytes again with
 * JsonWalk for repeated keys and for the numbers as written. FileValue joins the two results: the
 * type comes from the parsed value, the digits from the scan, matched by a path such as
 * "channels[2].upper" that both sides must spell alike. The helpers report a bad field by throwing
 * FileRefused through Refuse, and ConfigFromJson turns that into a returned ConfigRefusal. Writing
 * goes through ConfigToJson, whose keys must stay the same as those the reader accepts.
 */
#include "device/ConfigFile.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace velq {

namespace {

// What a refused file is told, in one table: the file's own key names
// ("CH3.upper", "line.baud") name the fields.
namespace text {
// QT_TRANSLATE_NOOP only marks a literal for translation and leaves it as it is; the lookup
// happens in Text(). Both must use the context "ConfigFile", or the lookup finds nothing and the
// source text is shown. Markers such as %1 are filled in after translation, so a translation has
// to keep them.
constexpr const char* kPlaceOfOffset = QT_TRANSLATE_NOOP("ConfigFile", "第 %1 行, 第 %2 列");
constexpr const char* kTopLevel = QT_TRANSLATE_NOOP("ConfigFile", "顶层");
constexpr const char* kNotJson = QT_TRANSLATE_NOOP("ConfigFile", "不是有效的 JSON: %1");
constexpr const char* kNotAnObjectAtTop = QT_TRANSLATE_NOOP("ConfigFile", "应为 JSON 对象");
constexpr const char* kOtherFormat =
    QT_TRANSLATE_NOOP("ConfigFile", "不是模块配置文件 (应为 \"format\": \"%1\")");
constexpr const char* kUnknownVersion =
    QT_TRANSLATE_NOOP("ConfigFile", "未知的版本 %1; 本程序读取版本 %2");
constexpr const char* kNoVersion = QT_TRANSLATE_NOOP("ConfigFile", "(没有或不是数字)");
constexpr const char* kUnknownKey = QT_TRANSLATE_NOOP("ConfigFile", "未知的键");
constexpr const char* kMissing = QT_TRANSLATE_NOOP("ConfigFile", "缺少");
constexpr const char* kNumberExpected = QT_TRANSLATE_NOOP("ConfigFile", "应为数字");
constexpr const char* kTextExpected = QT_TRANSLATE_NOOP("ConfigFile", "应为文本");
constexpr const char* kObjectExpected = QT_TRANSLATE_NOOP("ConfigFile", "应为对象");
constexpr const char* kChannelListExpected = QT_TRANSLATE_NOOP("ConfigFile", "应为通道列表");
constexpr const char* kChannelCount = QT_TRANSLATE_NOOP("ConfigFile", "应有 %1 个通道, 实有 %2 个");
constexpr const char* kChannelNumber = QT_TRANSLATE_NOOP("ConfigFile", "此处应为通道 %1");
constexpr const char* kDuplicateKey =
    QT_TRANSLATE_NOOP("ConfigFile", "键重复: %1 (同一个键只能出现一次)");
constexpr const char* kNotWhole =
    QT_TRANSLATE_NOOP("ConfigFile", "%1 不是整数: 该字段只能保存整数");
constexpr const char* kTooManyDecimals =
    QT_TRANSLATE_NOOP("ConfigFile", "%1 多于一位小数: 该字段只能保存到 0.1");
// The message spells out the size itself, while the test uses kMaxConfigFileSize, so a change of
// the limit has to be made in both places.
constexpr const char* kTooLarge =
    QT_TRANSLATE_NOOP("ConfigFile", "文件大于 1 MiB, 不是模块配置文件");
constexpr const char* kUnreadable = QT_TRANSLATE_NOOP("ConfigFile", "文件无法读取: %1");
}  // namespace text

// What JSON's parser found wrong, in the words of the other messages.
QString ParseErrorText(QJsonParseError::ParseError error) {
    // There is no default label, so a compiler that warns about switches can point out an
    // enumerator without a text. NoError leaves the switch and gets the general text at the end,
    // as does a value not listed here.
    switch (error) {
        case QJsonParseError::UnterminatedObject:
            return QCoreApplication::translate("ConfigFile", "对象未结束");
        case QJsonParseError::MissingNameSeparator:
            return QCoreApplication::translate("ConfigFile", "缺少冒号");
        case QJsonParseError::UnterminatedArray:
            return QCoreApplication::translate("ConfigFile", "数组未结束");
        case QJsonParseError::MissingValueSeparator:
            return QCoreApplication::translate("ConfigFile", "缺少逗号");
        case QJsonParseError::IllegalValue:
            return QCoreApplication::translate("ConfigFile", "无效的值");
        case QJsonParseError::TerminationByNumber:
            return QCoreApplication::translate("ConfigFile", "数字之后文件意外结束");
        case QJsonParseError::IllegalNumber:
            return QCoreApplication::translate("ConfigFile", "无效的数字");
        case QJsonParseError::IllegalEscapeSequence:
            return QCoreApplication::translate("ConfigFile", "无效的转义序列");
        case QJsonParseError::IllegalUTF8String:
            return QCoreApplication::translate("ConfigFile", "无效的 UTF-8 文本");
        case QJsonParseError::UnterminatedString:
            return QCoreApplication::translate("ConfigFile", "字符串未结束");
        case QJsonParseError::MissingObject:
            return QCoreApplication::translate("ConfigFile", "缺少对象");
        case QJsonParseError::DeepNesting:
            return QCoreApplication::translate("ConfigFile", "嵌套过深");
        case QJsonParseError::DocumentTooLarge:
            return QCoreApplication::translate("ConfigFile", "文件过大");
        case QJsonParseError::GarbageAtEnd:
            return QCoreApplication::translate("ConfigFile", "结尾有多余的内容");
        case QJsonParseError::NoError:
            break;
    }
    return QCoreApplication::translate("ConfigFile", "无法解析");
}

// A text of the table above in the chosen language.
QString Text(const char* source) {
    return QCoreApplication::translate("ConfigFile", source);
}

// Line and column (from 1) of a byte offset, for a JSON parse error.
QString PlaceOfOffset(const QByteArray& json, qsizetype offset) {
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset && i < json.size(); ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(json[i]) & 0xC0) != 0x80) {
            ++column;  // count characters, not UTF-8 continuation bytes
        }
    }
    return Text(text::kPlaceOfOffset).arg(line).arg(column);
}

// Carries a refusal out of nested helpers as an exception, so that they can return plain values.
// ConfigFromJson catches it; a helper that may call Refuse has to run inside its try block.
struct FileRefused {
    ConfigRefusal refusal;
};

// Being noreturn, it lets callers go on after a failed check without an else branch or a dummy
// return value.
[[noreturn]] void Refuse(const QString& place, const QString& reason) {
    throw FileRefused{{place, reason}};
}

// A number as the file writes it, cut short like any text from the file.
QString CutFileText(const QString& text) {
    // The length counts UTF-16 units, and the ellipsis comes on top of kMaxQuoted.
    return text.size() <= kMaxQuoted ? text : text.left(kMaxQuoted) + QStringLiteral("…");
}

// A key of the file as a message names it: quoted and cut short, since it
// comes from the file.
QString KeyText(const QString& key) {
    const QString quoted = QuoteFileText(key);
    // The key goes bare only if it is short enough and its quoted form is exactly two units
    // longer, which leaves room for a pair of quotes and no other change. In other cases the
    // quoted form is used.
    return key.size() <= kMaxQuoted && quoted.size() == key.size() + 2 ? key : quoted;
}

// "channels[2].upper" as the fields are named elsewhere: "CH3.upper".
QString PathName(const QString& path) {
    static const QString prefix = QStringLiteral("channels[");
    if (!path.startsWith(prefix))
        return path;
    // For "channels[2].upper" the text between the brackets is "2", which gives index 2 and the
    // name "CH3.upper".
    const qsizetype close = path.indexOf(QLatin1Char(']'), prefix.size());
    bool ok = false;
    const int index = path.mid(prefix.size(), close - prefix.size()).toInt(&ok);
    // The order of the tests matters: a missing bracket and a path that ends at the bracket are
    // ruled out before path[close + 1] is read. A path that fails a test comes back unchanged, so
    // "channels[2]" alone keeps its form, as does an index outside the channels.
    if (close < 0 || !ok || index < 0 || index >= kChannelCount || close + 1 >= path.size() ||
        path[close + 1] != QLatin1Char('.'))
        return path;
    return QStringLiteral("CH%1").arg(index + 1) + path.mid(close + 1);
}

// What QJsonDocument does not keep of a file that parsed: a key given twice
// in one object (it keeps the last value) and each number as written (it
// keeps a double, which rounds 20.000000000000001 to 20).
class JsonWalk {
  public:
    explicit JsonWalk(const QByteArray& json) : m_json(json) {}

    // The numbers by their path ("line.station", "channels[2].upper"); a
    // refusal at the first key that comes twice.
    std::map<QString, QByteArray> Numbers() {
        // One pass over the bytes with a stack of open containers instead of recursion. keyNext
        // tells whether the next string is a member name or a value: it is set after an opening
        // brace and after a comma in an object, and cleared once the name is read. The grammar is
        // not checked here, because the caller has already parsed the text successfully.
        std::map<QString, QByteArray> numbers;
        std::vector<Container> stack;
        bool keyNext = false;
        qsizetype i = 0;
        const qsizetype n = m_json.size();
        while (i < n) {
            const char c = m_json[i];
            switch (c) {
                case ' ':
                case '\t':
                case '\r':
                case '\n':
                case ':':
                    ++i;
                    break;
                case '{':
                case '[':
                    // ValuePath is evaluated before the push, so it still describes the place in
                    // the parent: an object opened as the third element of "channels" gets the
                    // path "channels[2]".
                    stack.push_back({c == '{', ValuePath(stack), {}, {}, 0});
                    keyNext = c == '{';
                    ++i;
                    break;
                case '}':
                case ']':
                    if (!stack.empty())
                        stack.pop_back();
                    // After a nested value closes, the parent expects a comma or its own end; the
                    // comma sets keyNext again if the parent is an object.
                    keyNext = false;
                    ++i;
                    break;
                case ',':
                    if (!stack.empty()) {
                        if (stack.back().object)
                            keyNext = true;
                        else
                            ++stack.back().index;
                    }
                    ++i;
                    break;
                case '"': {
                    // The start is kept because ReadString moves i past the closing quote, and the
                    // refusal should point at the key itself.
                    const qsizetype start = i;
                    const QString s = ReadString(i);
                    if (keyNext && !stack.empty()) {
                        Container& top = stack.back();
                        const QString path = Join(top.path, s);
                        if (!top.keys.insert(s).second)
                            Refuse(PlaceOfOffset(m_json, start),
                                   Text(text::kDuplicateKey).arg(KeyText(PathName(path))));
                        top.key = s;
                        keyNext = false;
                    }
                    break;
                }
                default: {
                    const qsizetype start = i;
                    // Numbers, true, false and null run up to the next blank, comma or closing
                    // bracket. strchr also matches the terminating zero of its own list, so a zero
                    // byte ends the run too.
                    while (i < n && !std::strchr(" \t\r\n,]}", m_json[i]))
                        ++i;
                    // The literal is stored with its exact digits, under the path of the member or
                    // element being read. true, false and null are skipped without an entry.
                    if (c == '-' || (c >= '0' && c <= '9'))
                        numbers[ValuePath(stack)] = m_json.mid(start, i - start);
                    // Guarantees progress: if the run above is empty, i would stay where it is and
                    // the outer loop would not end.
                    if (i == start)
                        ++i;
                    break;
                }
            }
        }
        return numbers;
    }

  private:
    // The state of one open object or array. Objects use keys and key, arrays use index; path is
    // where the container itself stands, and is empty for the outermost one.
    struct Container {
        bool object;
        QString path;
        std::set<QString> keys;
        QString key;  // the member whose value comes next
        int index;    // the element whose value comes next
    };

    static QString Join(const QString& path, const QString& key) {
        return path.isEmpty() ? key : path + QLatin1Char('.') + key;
    }

    // Names the value about to be read: "line" plus key "station" gives "line.station", and
    // "channels" at index 2 gives "channels[2]". At the outermost level, with no container open,
    // the path is empty.
    static QString ValuePath(const std::vector<Container>& stack) {
        if (stack.empty())
            return {};
        const Container& top = stack.back();
        return top.object ? Join(top.path, top.key)
                          : top.path + QStringLiteral("[%1]").arg(top.index);
    }

    // A string from its opening quote; `i` ends past its closing quote. The
    // file already parsed, so every escape is whole.
    QString ReadString(qsizetype& i) {
        QString s;
        // run marks the start of the plain bytes not yet copied. They are decoded from UTF-8 in
        // whole runs, since a character may take several bytes and must not be split.
        qsizetype run = ++i;
        const auto flush = [&] { s += QString::fromUtf8(m_json.mid(run, i - run)); };
        while (i < m_json.size() && m_json[i] != '"') {
            if (m_json[i] != '\\') {
                ++i;
                continue;
            }
            flush();
            const char e = i + 1 < m_json.size() ? m_json[i + 1] : '\\';
            // Skips the backslash and the character after it together, so an escaped quote does
            // not end the string.
            i += 2;
            switch (e) {
                case 'b':
                    s += QLatin1Char('\b');
                    break;
                case 'f':
                    s += QLatin1Char('\f');
                    break;
                case 'n':
                    s += QLatin1Char('\n');
                    break;
                case 'r':
                    s += QLatin1Char('\r');
                    break;
                case 't':
                    s += QLatin1Char('\t');
                    break;
                case 'u': {
                    bool ok = false;
                    const ushort unit = m_json.mid(i, 4).toUShort(&ok, 16);
                    // One escape gives one UTF-16 unit, which is what QString stores, so the two
                    // halves of a surrogate pair simply end up side by side. Digits that cannot be
                    // read become the replacement character U+FFFD.
                    s += QChar(ok ? unit : 0xFFFD);
                    i += 4;
                    break;
                }
                // A quote, a backslash and a slash stand for themselves after a backslash.
                default:
                    s += QLatin1Char(e);
                    break;
            }
            run = i;
        }
        flush();
        ++i;
        return s;
    }

    // Held by reference: the bytes must outlive the walk, as they do in ConfigFromJson, where the
    // walk is a temporary.
    const QByteArray& m_json;
};

// A JSON number as a plain decimal text ("2.05e1" as "20.5"), or nothing
// when it has more decimals than `scale`: the module would hold another
// value than the file says.
std::optional<QString> PlainDecimal(const QByteArray& literal, int scale) {
    // Works on the digits as text, so nothing is rounded through a double. The digits are
    // collected without the point, whose position is kept as a count of digits before it: "2.05e1"
    // gives "205" with point 1, and the exponent moves point to 2.
    qsizetype i = 0;
    const bool negative = i < literal.size() && literal[i] == '-';
    if (negative)
        ++i;
    std::string digits;
    qsizetype point = -1;
    for (; i < literal.size(); ++i) {
        const char c = literal[i];
        if (c >= '0' && c <= '9')
            digits.push_back(c);
        else if (c == '.')
            point = static_cast<qsizetype>(digits.size());
        else
            break;
    }
    // Without a decimal point in the literal, the point stands after the last digit.
    if (point < 0)
        point = static_cast<qsizetype>(digits.size());
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        const bool down = i < literal.size() && literal[i] == '-';
        if (i < literal.size() && (literal[i] == '-' || literal[i] == '+'))
            ++i;
        // Far past any register either way; the cap keeps the sum in range.
        qsizetype exponent = 0;
        for (; i < literal.size() && literal[i] >= '0' && literal[i] <= '9'; ++i)
            exponent = std::min<qsizetype>(exponent * 10 + (literal[i] - '0'), 1000000);
        // A positive exponent moves the point right, a negative one left. The result may lie
        // outside the digits, below 0 or beyond their number; the branches at the end fill the gap
        // with zeros.
        point += down ? -exponent : exponent;
    }
    // The value is 0.digits times 10^point; leading and trailing zeros say nothing.
    const std::size_t first = digits.find_first_not_of('0');
    // Only zeros: the result is "0", and a minus sign is dropped, so "-0.0" reads as zero.
    if (first == std::string::npos)
        return QStringLiteral("0");
    digits.erase(0, first);
    // Each leading zero removed also shifts the point: "0.05" is "005" with point 1 and becomes
    // "5" with point -1. Trailing zeros can go without such a shift, since point counts from the
    // left.
    point -= static_cast<qsizetype>(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    const qsizetype size = static_cast<qsizetype>(digits.size());
    // size - point is the number of decimals left: 3 - 2 = 1 for "20.5" written as "2.05e1", which
    // passes a scale of 1 but not 0. Since the trailing zeros are gone, "20.50" counts one decimal
    // and "20.0" none, while 20.000000000000001 has 15 and is refused.
    if (size - point > scale)
        return std::nullopt;
    const QString sign = negative ? QStringLiteral("-") : QString();
    // More whole digits than any register holds: out of range, whatever they are.
    if (point > 20)
        return sign + QStringLiteral("1") + QString(20, QLatin1Char('0'));
    const QString d = QString::fromLatin1(digits.data(), size);
    // The value is below 1: "0.5" arrives here as "5" with point 0 and is written "0.5" again.
    if (point <= 0)
        return sign + QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + d;
    // A whole number gets back the zeros stripped above: 1200 is "12" with point 4 and becomes
    // "1200".
    if (point >= size)
        return sign + d + QString(point - size, QLatin1Char('0'));
    return sign + d.left(point) + QLatin1Char('.') + d.mid(point);
}

// Keys of an object that the reader does not know are refused, so a typing
// error in a hand-edited file never passes as "not set".
void CheckKeys(const QJsonObject& object, const QStringList& known, const QString& path) {
    // One unknown key refuses the whole file, and the message names the first one met. At the top
    // level path is empty and the key stands alone.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!known.contains(it.key())) {
            const QString key = KeyText(it.key());
            Refuse(path.isEmpty() ? key : path + QLatin1Char('.') + key, Text(text::kUnknownKey));
        }
}

QJsonValue Member(const QJsonObject& object, const QString& key, const QString& place) {
    const QJsonValue v = object.value(key);
    // Only an absent key is refused here. A JSON null is a value, not undefined, and is turned
    // down later by the type checks of the callers.
    if (v.isUndefined())
        Refuse(place, Text(text::kMissing));
    return v;
}

// A field's value in the file: list fields are texts, number fields numbers
// as written (`literal`), taken only when the register holds them exactly.
std::int32_t FileValue(const QJsonValue& v, ConfigField field, const QString& place,
                       const QByteArray& literal) {
    QString text;
    // The fields written as JSON numbers. This list has to agree with JsonValue, which writes
    // these four as numbers and the others as text; otherwise a saved file is refused when it is
    // read back.
    const bool number = field == ConfigField::Station || field == ConfigField::UpperLimit ||
                        field == ConfigField::LowerLimit || field == ConfigField::Calibration;
    if (number) {
        if (!v.isDouble())
            Refuse(place, Text(text::kNumberExpected));
        const int scale = FieldOfNumber(field).scale;
        // The number as written; the double only if the walk did not see it.
        const QByteArray written =
            literal.isEmpty()
                ? QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                : literal;
        // The number of decimals allowed follows the field's scale. The check comes before
        // ParseFieldValue, so a value with too many digits gets its own message instead of being
        // rounded.
        const auto plain = PlainDecimal(written, scale);
        if (!plain)
            Refuse(place, Text(scale == 0 ? text::kNotWhole : text::kTooManyDecimals)
                              .arg(CutFileText(QString::fromLatin1(written))));
        text = *plain;
    } else {
        if (!v.isString())
            Refuse(place, Text(text::kTextExpected));
        text = v.toString();
    }
    // Ranges and list entries are judged by ParseFieldValue, which returns either the register
    // value or a text with the reason; that text is passed on as it is.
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
            // The limits are held in tenths: 205 is written as 20.5. Dividing by 10.0 gives the
            // double nearest to that decimal, so 203 becomes 20.3 and keeps a single decimal.
            return FieldValue(config, ref) / 10.0;
        default:
            return FieldText(config, ref);
    }
}

}  // namespace

QByteArray ConfigToJson(const ModuleConfig& config) {
    // A key added here must also be added to the CheckKeys lists in ConfigFromJson, or the reader
    // will refuse the new files as having an unknown key.
    QJsonObject line;
    for (ConfigField f : kLineFields)
        line.insert(QLatin1String(FieldKey(f)), JsonValue(config, {f}));
    QJsonArray channels;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QJsonObject c;
        // Channels are numbered from 1 in the file and from 0 in the code.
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
    // Tested before parsing, so an oversized input costs no parse. A file of exactly the limit
    // passes. The empty place means that the refusal concerns the whole file.
    if (json.size() > kMaxConfigFileSize)
        return ConfigRefusal{QString(), Text(text::kTooLarge)};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return ConfigRefusal{PlaceOfOffset(json, error.offset),
                             Text(text::kNotJson).arg(ParseErrorText(error.error))};
    try {
        // Before any value is looked at: a key given twice has no one value.
        const std::map<QString, QByteArray> numbers = JsonWalk(json).Numbers();
        // An empty result means that the scan recorded no number under the path; FileValue then
        // falls back to the parsed double.
        const auto literal = [&numbers](const QString& path) {
            const auto it = numbers.find(path);
            return it == numbers.end() ? QByteArray() : it->second;
        };
        if (!doc.isObject())
            Refuse(Text(text::kTopLevel), Text(text::kNotAnObjectAtTop));
        const QJsonObject root = doc.object();
        const QString format = QString::fromLatin1(kConfigFormatName);
        // Format and version are checked before the keys, so a file of another kind or version is
        // told so and not faulted for a key this reader does not know. A missing or non-text
        // "format" reads as an empty string.
        if (root.value(QStringLiteral("format")).toString() != format)
            Refuse(QStringLiteral("format"), Text(text::kOtherFormat).arg(format));
        const QJsonValue version = root.value(QStringLiteral("version"));
        // Compared as a double, so a version with a fraction does not pass as the whole number
        // below it.
        if (!version.isDouble() || version.toDouble() != kConfigFormatVersion)
            Refuse(QStringLiteral("version"),
                   Text(text::kUnknownVersion)
                       .arg(version.isDouble() ? QString::number(version.toDouble())
                                               : Text(text::kNoVersion),
                            QString::number(kConfigFormatVersion)));
        CheckKeys(root,
                  {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("line"),
                   QLatin1String(FieldKey(ConfigField::SensorType)), QStringLiteral("channels")},
                  {});

        // Filled field by field and returned only at the very end; a refusal on the way drops it,
        // so the caller does not get a half-read configuration.
        ModuleConfig config;
        const QJsonValue lineValue = Member(root, QStringLiteral("line"), QStringLiteral("line"));
        if (!lineValue.isObject())
            Refuse(QStringLiteral("line"), Text(text::kObjectExpected));
        const QJsonObject line = lineValue.toObject();
        QStringList lineKeys;
        for (ConfigField f : kLineFields)
            lineKeys << QLatin1String(FieldKey(f));
        CheckKeys(line, lineKeys, QStringLiteral("line"));
        for (ConfigField f : kLineFields) {
            const QString key = QLatin1String(FieldKey(f));
            const QString place = FieldName({f});
            SetFieldValue(config, {f},
                          FileValue(Member(line, key, place), f, place,
                                    literal(QStringLiteral("line.") + key)));
        }

        const ConfigField sensor = ConfigField::SensorType;
        const QString sensorPlace = FieldName({sensor});
        // No literal is passed: the sensor type is a list field, and FileValue uses the literal
        // for number fields only.
        config.sensorType = FileValue(Member(root, QLatin1String(FieldKey(sensor)), sensorPlace),
                                      sensor, sensorPlace, {});

        const QJsonValue channelsValue =
            Member(root, QStringLiteral("channels"), QStringLiteral("channels"));
        if (!channelsValue.isArray())
            Refuse(QStringLiteral("channels"), Text(text::kChannelListExpected));
        const QJsonArray channels = channelsValue.toArray();
        // The exact count is what allows the loop below to index the array without a further
        // check.
        if (channels.size() != kChannelCount)
            Refuse(QStringLiteral("channels"),
                   Text(text::kChannelCount).arg(kChannelCount).arg(channels.size()));
        QStringList channelKeys{QStringLiteral("channel")};
        for (ConfigField f : kChannelFields)
            channelKeys << QLatin1String(FieldKey(f));
        for (int ch = 0; ch < kChannelCount; ++ch) {
            // Must be spelled as JsonWalk::ValuePath spells it, since literal() looks the numbers
            // up under this path.
            const QString path = QStringLiteral("channels[%1]").arg(ch);
            if (!channels[ch].isObject())
                Refuse(path, Text(text::kObjectExpected));
            const QJsonObject c = channels[ch].toObject();
            CheckKeys(c, channelKeys, path);
            // The list is in channel order; the number says so to a reader.
            const QJsonValue number = c.value(QStringLiteral("channel"));
            // The "channel" member may be left out, but if present it must match the position, so
            // swapped entries are noticed. A value that is not a number reads as -1 and matches no
            // channel.
            if (!number.isUndefined() && number.toDouble(-1) != ch + 1)
                Refuse(path + QStringLiteral(".channel"), Text(text::kChannelNumber).arg(ch + 1));
            for (ConfigField f : kChannelFields) {
                const QString key = QLatin1String(FieldKey(f));
                const QString place = FieldName({f, ch});
                SetFieldValue(config, {f, ch},
                              FileValue(Member(c, key, place), f, place,
                                        literal(path + QLatin1Char('.') + key)));
            }
        }
        return config;
    } catch (const FileRefused& refused) {
        // Only refusals are caught; other exceptions, such as a failed allocation, go on to the
        // caller.
        return refused.refusal;
    }
}

std::variant<ModuleConfig, ConfigRefusal> ConfigFromDevice(QIODevice& device) {
    // One byte past the limit tells a file that is too large from one that is
    // not, without reading the rest of it.
    QByteArray bytes(kMaxConfigFileSize + 1, Qt::Uninitialized);
    qint64 size = 0;
    // A read may deliver fewer bytes than asked for, so it is repeated until the buffer is full or
    // nothing more comes. The device must already be open for reading, and it is left open.
    while (size < bytes.size()) {
        const qint64 n = device.read(bytes.data() + size, bytes.size() - size);
        // An error refuses the file even if some bytes have arrived, so a partly read file is not
        // judged by its contents.
        if (n < 0)
            return ConfigRefusal{QString(), Text(text::kUnreadable).arg(device.errorString())};
        if (n == 0)
            break;
        size += n;
    }
    // Cuts off the uninitialized rest of the buffer. A full buffer is one byte over the limit,
    // which ConfigFromJson then refuses as too large.
    bytes.truncate(size);
    return ConfigFromJson(bytes);
}

}  // namespace velq
