#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <ostream>

#include "device/ModuleConfig.h"

using namespace velq;

namespace {

// A configuration that differs from the defaults in every kind of field.
ModuleConfig Sample() {
    ModuleConfig c;
    c.station = 17;
    c.baud = 6;    // 19200
    c.parity = 2;  // EVEN
    c.stop = 2;    // 2.0
    c.sensorType = 9;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        c.channels[ch].type = ch % 6;
        c.channels[ch].enable = ch % 3;
        c.channels[ch].upper = 200 + ch;
        c.channels[ch].lower = -5 - ch;
        c.channels[ch].calibration = ch - 6;
    }
    c.channels[2].type = 5;  // 4~20mA
    c.channels[2].upper = 200;
    return c;
}

QJsonObject SampleObject() {
    return QJsonDocument::fromJson(ConfigToJson(Sample())).object();
}

QByteArray Json(const QJsonObject& o) {
    return QJsonDocument(o).toJson();
}

QJsonObject WithChannel(QJsonObject root, int ch, const QString& key, const QJsonValue& v) {
    QJsonArray channels = root["channels"].toArray();
    QJsonObject c = channels[ch].toObject();
    if (v.isUndefined())
        c.remove(key);
    else
        c[key] = v;
    channels[ch] = c;
    root["channels"] = channels;
    return root;
}

QJsonObject WithLine(QJsonObject root, const QString& key, const QJsonValue& v) {
    QJsonObject line = root["line"].toObject();
    line[key] = v;
    root["line"] = line;
    return root;
}

// The file with a value written as it stands in the text: the field set to
// "@@" first, then the marker replaced by `raw`.
QByteArray WithRaw(const QJsonObject& marked, const char* raw) {
    QByteArray json = Json(marked);
    json.replace("\"@@\"", raw);
    return json;
}

QJsonObject With(QJsonObject root, const QString& key, const QJsonValue& v) {
    if (v.isUndefined())
        root.remove(key);
    else
        root[key] = v;
    return root;
}

TEST(ModuleConfigFile, RoundTripsAndSpeaksInTheWindowsTexts) {
    const QByteArray json = ConfigToJson(Sample());
    const auto parsed = ConfigFromJson(json);
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(parsed))
        << std::get<ConfigRefusal>(parsed).reason.toStdString();
    EXPECT_EQ(std::get<ModuleConfig>(parsed), Sample());

    const QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root["format"].toString(), "velq-module-config");
    EXPECT_EQ(root["version"].toInt(), 1);
    EXPECT_EQ(root["line"]["baud"].toString(), "19200");
    EXPECT_EQ(root["line"]["parity"].toString(), "EVEN");
    EXPECT_EQ(root["line"]["stop"].toString(), "2.0");
    EXPECT_EQ(root["sensor_type"].toString(), "N");
    const QJsonObject ch3 = root["channels"][2].toObject();
    EXPECT_EQ(ch3["channel"].toInt(), 3);
    EXPECT_EQ(ch3["type"].toString(), "4~20mA");
    EXPECT_EQ(ch3["enable"].toString(), QString::fromUtf8("快速"));
    EXPECT_EQ(ch3["upper"].toDouble(), 20.0);
    EXPECT_EQ(ch3["lower"].toDouble(), -0.7);
    EXPECT_EQ(ch3["calibration"].toInt(), -4);
}

struct BadFile {
    const char* name;
    std::function<QByteArray()> file;
    const char* place;
    const char* reason;  // UTF-8, a part of the reason
};

std::ostream& operator<<(std::ostream& os, const BadFile& b) {
    return os << b.name;
}

class ModuleConfigBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(ModuleConfigBadFile, IsRefusedWithPlaceAndReason) {
    const auto parsed = ConfigFromJson(GetParam().file());
    ASSERT_TRUE(std::holds_alternative<ConfigRefusal>(parsed));
    const ConfigRefusal& r = std::get<ConfigRefusal>(parsed);
    EXPECT_EQ(r.place.toStdString(), GetParam().place);
    EXPECT_NE(r.reason.toStdString().find(GetParam().reason), std::string::npos)
        << r.reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModuleConfigBadFile,
    ::testing::Values(
        BadFile{"missing comma",
                [] {
                    return QByteArray(
                        "{\n  \"format\": \"velq-module-config\",\n  \"version\": 1\n  \"line\": "
                        "{}\n}");
                },
                "第 4 行, 第 4 列", "不是有效的 JSON"},
        BadFile{"empty", [] { return QByteArray(); }, "第 1 行, 第 1 列", "不是有效的 JSON"},
        BadFile{"array", [] { return QByteArray("[1, 2]"); }, "顶层", "应为 JSON 对象"},
        BadFile{"other format",
                [] { return Json(With(SampleObject(), "format", "something-else")); }, "format",
                "velq-module-config"},
        BadFile{"newer version", [] { return Json(With(SampleObject(), "version", 2)); }, "version",
                "未知的版本 2"},
        BadFile{"no version",
                [] { return Json(With(SampleObject(), "version", QJsonValue::Undefined)); },
                "version", "未知的版本"},
        BadFile{"未知的键", [] { return Json(With(SampleObject(), "comment", "x")); }, "comment",
                "未知的键"},
        BadFile{"misspelt channel key",
                [] { return Json(WithChannel(SampleObject(), 4, "uper", 1.0)); },
                "channels[4].uper", "未知的键"},
        BadFile{
            "missing field",
            [] { return Json(WithChannel(SampleObject(), 11, "lower", QJsonValue::Undefined)); },
            "CH12.lower", "缺少"},
        BadFile{"eleven channels",
                [] {
                    QJsonObject o = SampleObject();
                    QJsonArray a = o["channels"].toArray();
                    a.removeLast();
                    o["channels"] = a;
                    return Json(o);
                },
                "channels", "应有 12 个通道, 实有 11 个"},
        BadFile{"channels out of order",
                [] { return Json(WithChannel(SampleObject(), 1, "channel", 3)); },
                "channels[1].channel", "此处应为通道 2"},
        BadFile{"type not in the list",
                [] { return Json(WithChannel(SampleObject(), 0, "type", "4-20mA")); }, "CH1.type",
                "\"4-20mA\" 不是以下之一: 0~5V, 1~5V"},
        BadFile{"type as a number", [] { return Json(WithChannel(SampleObject(), 0, "type", 5)); },
                "CH1.type", "应为文本"},
        BadFile{"upper past the register",
                [] { return Json(WithChannel(SampleObject(), 2, "upper", 3276.8)); }, "CH3.upper",
                "物理量上限超出范围，请输入-3276.8~3276.7之间的数"},
        BadFile{"upper as text", [] { return Json(WithChannel(SampleObject(), 2, "upper", "20")); },
                "CH3.upper", "应为数字"},
        BadFile{"calibration past what the module takes",
                [] { return Json(WithChannel(SampleObject(), 0, "calibration", 128)); },
                "CH1.calibration", "满量程校准超出范围，请输入-128~127之间的数"},
        BadFile{"station 0 is the broadcast",
                [] { return Json(WithLine(SampleObject(), "station", 0)); }, "line.station",
                "站地址设置超出范围，请输入1~255之间的数"},
        BadFile{"43000", [] { return Json(WithLine(SampleObject(), "baud", "43000")); },
                "line.baud", "PC端不支持43000"},
        BadFile{"sensor type", [] { return Json(With(SampleObject(), "sensor_type", "PT10")); },
                "sensor_type", "不是以下之一: PT100"},
        // A key twice: QJsonDocument would keep the last value without a word.
        BadFile{"version twice",
                [] {
                    return QByteArray(
                        "{\n  \"format\": \"velq-module-config\",\n  \"version\": 1,\n  "
                        "\"version\": 1\n}");
                },
                "第 4 行, 第 3 列", "键重复: version"},
        BadFile{"upper twice in a channel",
                [] {
                    return WithRaw(WithChannel(SampleObject(), 2, "upper", "@@"),
                                   "77, \"upper\": 100");
                },
                "第 25 行, 第 26 列", "键重复: CH3.upper"},
        BadFile{"the second written with an escape",
                [] { return QByteArray(R"({"line": {"baud": "9600", "b\u0061ud": "19200"}})"); },
                "第 1 行, 第 27 列", "键重复: line.baud"},
        BadFile{
            "twice in a nested list",
            [] { return QByteArray(R"({"channels": [{}, [{}], {"x": [1, {"a": 1}], "x": 2}]})"); },
            "第 1 行, 第 46 列", "键重复: CH3.x"},
        // A number the register does not hold as written.
        BadFile{"calibration 1.5",
                [] { return WithRaw(WithChannel(SampleObject(), 0, "calibration", "@@"), "1.5"); },
                "CH1.calibration", "1.5 不是整数"},
        BadFile{"station 1.5",
                [] { return WithRaw(WithLine(SampleObject(), "station", "@@"), "1.5"); },
                "line.station", "不是整数"},
        BadFile{"upper 20.05",
                [] { return WithRaw(WithChannel(SampleObject(), 2, "upper", "@@"), "20.05"); },
                "CH3.upper", "20.05 多于一位小数"},
        BadFile{"lower past a double's digits",
                [] {
                    return WithRaw(WithChannel(SampleObject(), 5, "lower", "@@"),
                                   "-0.50000000000000001");
                },
                "CH6.lower", "多于一位小数"},
        BadFile{"calibration as a small exponent",
                [] { return WithRaw(WithChannel(SampleObject(), 0, "calibration", "@@"), "5e-1"); },
                "CH1.calibration", "不是整数"},
        BadFile{"upper as a huge exponent",
                [] { return WithRaw(WithChannel(SampleObject(), 0, "upper", "@@"), "1e300"); },
                "CH1.upper", "超出范围"},
        // Size and echo: a file's text is quoted short.
        BadFile{"over 1 MiB",
                [] { return Json(SampleObject()) + QByteArray(kMaxConfigFileSize, ' '); }, "",
                "文件大于 1 MiB, 不是模块配置文件"},
        BadFile{"a long value",
                [] { return Json(WithChannel(SampleObject(), 0, "type", QString(100000, 'x'))); },
                "CH1.type",
                "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\" 不是以下之一"},
        BadFile{"a long key",
                [] { return Json(WithChannel(SampleObject(), 0, QString(100000, 'k'), 1)); },
                "channels[0].\"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk…\"",
                "未知的键"},
        BadFile{"control characters in a value",
                [] { return Json(With(SampleObject(), "sensor_type", "\x1b[2J")); }, "sensor_type",
                "\"\\u001b[2J\" 不是以下之一"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST(ModuleConfigFile, TakesANumberInAnyNotationThatTheRegisterHoldsExactly) {
    struct Row {
        const char* key;
        const char* raw;
        std::int32_t value;  // in the register's units
    };
    const Row rows[] = {
        {"upper", "20.10", 201},   {"upper", "2.05e1", 205},
        {"upper", "2050E-2", 205}, {"upper", "-3276.8", -32768},
        {"lower", "-0", 0},        {"lower", "0.0e5", 0},
        {"calibration", "2.0", 2}, {"calibration", "-1.28e2", -128},
    };
    for (const Row& r : rows) {
        const auto parsed =
            ConfigFromJson(WithRaw(WithChannel(SampleObject(), 4, r.key, "@@"), r.raw));
        ASSERT_TRUE(std::holds_alternative<ModuleConfig>(parsed))
            << r.raw << ": " << RefusalText(std::get<ConfigRefusal>(parsed)).toStdString();
        const ChannelConfig& c = std::get<ModuleConfig>(parsed).channels[4];
        const std::string key = r.key;
        EXPECT_EQ(key == "upper"   ? c.upper
                  : key == "lower" ? c.lower
                                   : c.calibration,
                  r.value)
            << r.raw;
    }
    const auto station =
        ConfigFromJson(WithRaw(WithLine(SampleObject(), "station", "@@"), "1.7E2"));
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(station));
    EXPECT_EQ(std::get<ModuleConfig>(station).station, 170);

    // Tenths across the register's range, and all near zero, come back from
    // the file as they went in.
    std::vector<int> tenths;
    for (int v = -32768; v <= 32767; v += 97)
        tenths.push_back(v);
    for (int v = -30; v <= 30; ++v)
        tenths.push_back(v);
    tenths.push_back(32767);
    for (std::size_t first = 0; first < tenths.size(); first += kChannelCount) {
        ModuleConfig c = Sample();
        for (std::size_t ch = 0; ch < kChannelCount; ++ch)
            c.channels[ch].lower = tenths[std::min(first + ch, tenths.size() - 1)];
        const auto back = ConfigFromJson(ConfigToJson(c));
        ASSERT_TRUE(std::holds_alternative<ModuleConfig>(back)) << first;
        ASSERT_EQ(std::get<ModuleConfig>(back), c) << first;
    }
}

TEST(ModuleConfigFile, ReadsNoMoreThanOneBytePastTheLimit) {
    QByteArray atLimit = Json(SampleObject());
    atLimit.append(kMaxConfigFileSize - atLimit.size(), ' ');
    QBuffer exact(&atLimit);
    ASSERT_TRUE(exact.open(QIODevice::ReadOnly));
    EXPECT_TRUE(std::holds_alternative<ModuleConfig>(ConfigFromDevice(exact)));

    QByteArray huge(50 << 20, ' ');
    huge.prepend(Json(SampleObject()));
    QBuffer large(&huge);
    ASSERT_TRUE(large.open(QIODevice::ReadOnly));
    const auto refused = ConfigFromDevice(large);
    ASSERT_TRUE(std::holds_alternative<ConfigRefusal>(refused));
    EXPECT_EQ(RefusalText(std::get<ConfigRefusal>(refused)).toStdString(),
              "文件大于 1 MiB, 不是模块配置文件");
    EXPECT_EQ(large.pos(), kMaxConfigFileSize + 1);
}

TEST(ModuleConfigValues, TakeTheWindowsListsAndNumbers) {
    struct Row {
        ConfigField field;
        const char* text;
        std::int32_t value;
    };
    const Row rows[] = {
        {ConfigField::Parity, "none", 0},
        {ConfigField::Parity, "EVEN", 2},
        {ConfigField::StopBits, "1", 0},
        {ConfigField::StopBits, "1.5", 1},
        {ConfigField::StopBits, "2.0", 2},
        {ConfigField::InputEnable, "低速", 1},
        {ConfigField::InputEnable, "fast", 2},
        {ConfigField::InputType, "4~20ma", 5},
        {ConfigField::SensorType, "pt1000", 1},
        {ConfigField::Baud, "115200", 11},
        // the window's rounding: tenths kept, halves to even
        {ConfigField::UpperLimit, "12.25", 122},
        {ConfigField::LowerLimit, "-3276.8", -32768},
        {ConfigField::Calibration, "12.7", 13},
        {ConfigField::Station, " 255 ", 255},
    };
    for (const Row& r : rows) {
        const auto v = ParseFieldValue(r.field, QString::fromUtf8(r.text));
        ASSERT_TRUE(std::holds_alternative<std::int32_t>(v)) << r.text;
        EXPECT_EQ(std::get<std::int32_t>(v), r.value) << r.text;
    }
    for (const char* bad : {"3", "0.5", "", "1.6"})
        EXPECT_TRUE(std::holds_alternative<QString>(
            ParseFieldValue(ConfigField::StopBits, QString::fromUtf8(bad))))
            << bad;
}

RegisterImage ImageOf(const ModuleConfig& c) {
    RegisterImage image;
    for (const FieldRef ref : AllFields())
        image[FieldRegister(ref)] = FieldWord(c, ref);
    return image;
}

TEST(ModuleConfigRegisters, ReadsCoverEveryFieldAndDecodeBack) {
    RegisterImage covered;
    for (const ModbusRequest& r : ConfigReads(1)) {
        EXPECT_EQ(r.function, 0x03);
        for (int i = 0; i < r.count; ++i)
            covered[static_cast<std::uint16_t>(r.address + i)] = 0;
    }
    for (const FieldRef ref : AllFields())
        EXPECT_TRUE(covered.count(FieldRegister(ref))) << FieldName(ref).toStdString();

    RegisterImage image = ImageOf(Sample());
    EXPECT_EQ(image.at(0x00CA), 0x42);    // CH3 4~20mA as its code
    EXPECT_EQ(image.at(0x0050), 0xFFFB);  // CH1 lower -0.5 in tenths
    EXPECT_EQ(image.at(0x00DC), 0x17);    // N
    const auto back = ConfigFromRegisters(image);
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(back));
    EXPECT_EQ(std::get<ModuleConfig>(back), Sample());

    image[0x00CA] = 0x41;
    const auto refused = ConfigFromRegisters(image);
    ASSERT_TRUE(std::holds_alternative<ConfigRefusal>(refused));
    EXPECT_EQ(std::get<ConfigRefusal>(refused).place.toStdString(), "寄存器 0x00CA (CH3.type)");
    EXPECT_NE(std::get<ConfigRefusal>(refused).reason.indexOf("0x0041"), -1);
}

// Each list field at its last entry: the file and the registers both take
// it, and the register one past it is refused by place, not read as the
// entry after the list (or past its end).
TEST(ModuleConfigRegisters, TakeEachListsLastCodeAndRefuseTheOnePastIt) {
    ModuleConfig last;
    last.station = 255;
    last.baud = 11;  // 115200
    last.parity = 2;
    last.stop = 2;
    last.sensorType = 9;  // N
    for (ChannelConfig& c : last.channels) {
        c.type = 5;  // 4~20mA
        c.enable = 2;
    }
    const auto file = ConfigFromJson(ConfigToJson(last));
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(file))
        << RefusalText(std::get<ConfigRefusal>(file)).toStdString();
    EXPECT_EQ(std::get<ModuleConfig>(file), last);
    const RegisterImage image = ImageOf(last);
    const auto registers = ConfigFromRegisters(image);
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(registers));
    EXPECT_EQ(std::get<ModuleConfig>(registers), last);

    const struct {
        std::uint16_t reg;
        std::uint16_t last;  // the word of the last entry
        const char* place;
    } rows[] = {
        {0x001E, 255, "寄存器 0x001E (line.station)"},
        {0x001F, 11, "寄存器 0x001F (line.baud)"},
        {0x0023, 2, "寄存器 0x0023 (line.parity)"},
        {0x0022, 2, "寄存器 0x0022 (line.stop)"},
        {0x00DC, 0x17, "寄存器 0x00DC (sensor_type)"},
        {0x00C8 + 11, 0x42, "寄存器 0x00D3 (CH12.type)"},
        {0x0258 + 11, 2, "寄存器 0x0263 (CH12.enable)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.place);
        EXPECT_EQ(image.at(row.reg), row.last);
        RegisterImage past = image;
        past[row.reg] = static_cast<std::uint16_t>(row.last + 1);
        const auto refused = ConfigFromRegisters(past);
        ASSERT_TRUE(std::holds_alternative<ConfigRefusal>(refused));
        EXPECT_EQ(std::get<ConfigRefusal>(refused).place.toStdString(), row.place);
    }
    // And the first station the module answers at, with the broadcast below it.
    RegisterImage first = image;
    first[0x001E] = 1;
    EXPECT_TRUE(std::holds_alternative<ModuleConfig>(ConfigFromRegisters(first)));
    first[0x001E] = 0;
    EXPECT_TRUE(std::holds_alternative<ConfigRefusal>(ConfigFromRegisters(first)));
}

TEST(ModuleConfigRegisters, StoresOnlyAReplyOfTheCountAsked) {
    const ModbusRequest read{1, 0x03, 0x003C, 2, {}};
    RegisterImage image;
    EXPECT_TRUE(StoreReadReply(read, {0x01, 0x03, 0x04, 0x00, 0xC8, 0xFF, 0x38, 0, 0}, image));
    EXPECT_EQ(image.at(0x003C), 200);
    EXPECT_EQ(image.at(0x003D), 0xFF38);
    RegisterImage untouched;
    EXPECT_FALSE(StoreReadReply(read, {0x01, 0x03, 0x02, 0x00, 0xC8, 0, 0}, untouched));
    EXPECT_FALSE(StoreReadReply(read, {0x01, 0x83, 0x02, 0, 0}, untouched));
    EXPECT_TRUE(untouched.empty());
}

TEST(ModuleConfigRestore, WritesOnlyWhatDiffersChannelsFirstLineLastAndOnlyWhenAsked) {
    const ModuleConfig now;
    ModuleConfig next = now;
    next.station = 5;
    next.parity = 1;
    next.sensorType = 2;
    next.channels[11].upper = -1;
    next.channels[0].type = 5;

    const auto diffs = DiffConfigs(now, next);
    ASSERT_EQ(diffs.size(), 5u);
    EXPECT_EQ(diffs[0].field, (FieldRef{ConfigField::InputType, 0}));
    EXPECT_EQ(diffs[0].now.toStdString(), "0~5V");
    EXPECT_EQ(diffs[0].next.toStdString(), "4~20mA");
    EXPECT_EQ(diffs[1].field, (FieldRef{ConfigField::UpperLimit, 11}));
    EXPECT_EQ(diffs[1].now.toStdString(), "100");
    EXPECT_EQ(diffs[1].next.toStdString(), "-0.1");
    EXPECT_EQ(FieldName(diffs[4].field).toStdString(), "line.parity");

    const auto without = RestoreWrites(7, now, next, false);
    ASSERT_EQ(without.size(), 3u);
    EXPECT_EQ(without[0].request, (ModbusRequest{7, 0x06, 0x00C8, 1, {0x42}}));
    EXPECT_EQ(without[1].request, (ModbusRequest{7, 0x06, 0x0047, 1, {0xFFFF}}));
    EXPECT_EQ(without[2].request, (ModbusRequest{7, 0x06, 0x00DC, 1, {0x10}}));

    const auto with = RestoreWrites(7, now, next, true);
    ASSERT_EQ(with.size(), 5u);
    EXPECT_EQ(with[3].request, (ModbusRequest{7, 0x06, 0x001E, 1, {5}}));
    EXPECT_EQ(with[4].request, (ModbusRequest{7, 0x06, 0x0023, 1, {1}}));

    EXPECT_TRUE(RestoreWrites(7, next, next, true).empty());
}

TEST(ModuleConfigRestore, ReadsBackTheWrittenGroupsAndNamesWhatDidNotTake) {
    ModuleConfig next;
    next.channels[3].lower = 40;
    next.sensorType = 1;
    const auto writes = RestoreWrites(1, ModuleConfig{}, next, true);
    const auto reads = ReadBackReads(1, writes);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].address, 0x0050);
    EXPECT_EQ(reads[1].address, 0x00DC);

    RegisterImage back = ImageOf(next);
    EXPECT_TRUE(UnconfirmedWrites(writes, back).empty());
    back[0x0053] = 0;
    const auto left = UnconfirmedWrites(writes, back);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].field, (FieldRef{ConfigField::LowerLimit, 3}));
    EXPECT_EQ(UnconfirmedWrites(writes, {}).size(), 2u);
}

TEST(ModuleConfigRestore, SortsEveryWriteIntoOneOfFourLists) {
    ModuleConfig next;
    for (int ch = 0; ch < 4; ++ch)
        next.channels[ch].upper = 500 + ch;
    const auto writes = RestoreWrites(1, ModuleConfig{}, next, false);
    ASSERT_EQ(writes.size(), 4u);
    RegisterImage back = ImageOf(next);
    back[writes[1].request.address] = 0;  // CH2.upper did not take
    RegisterImage lost = back;
    lost.erase(writes[0].request.address);  // the read-back never came

    const auto names = [](const std::vector<ConfigWrite>& w) {
        std::string s;
        for (const ConfigWrite& x : w)
            s += (s.empty() ? "" : " ") + FieldName(x.field).toStdString();
        return s;
    };
    const struct {
        const char* name;
        std::size_t echoed;
        bool nextUnanswered;
        const RegisterImage& readBack;
        const char* lists[4];  // confirmed, unconfirmed, unanswered, not written
    } rows[] = {
        {"all echoed", 4, false, back, {"CH1.upper CH3.upper CH4.upper", "CH2.upper", "", ""}},
        {"no answer to the third",
         2,
         true,
         back,
         {"CH1.upper", "CH2.upper", "CH3.upper", "CH4.upper"}},
        {"the third refused",
         2,
         false,
         back,
         {"CH1.upper", "CH2.upper", "", "CH3.upper CH4.upper"}},
        {"no answer to the first",
         0,
         true,
         {},
         {"", "", "CH1.upper", "CH2.upper CH3.upper CH4.upper"}},
        {"read-back missing",
         1,
         false,
         lost,
         {"", "CH1.upper", "", "CH2.upper CH3.upper CH4.upper"}},
        {"no answer to the last",
         3,
         true,
         back,
         {"CH1.upper CH3.upper", "CH2.upper", "CH4.upper", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const RestoreReport r = SortRestore(writes, row.echoed, row.nextUnanswered, row.readBack);
        EXPECT_EQ(names(r.confirmed), row.lists[0]);
        EXPECT_EQ(names(r.unconfirmed), row.lists[1]);
        EXPECT_EQ(names(r.unanswered), row.lists[2]);
        EXPECT_EQ(names(r.notWritten), row.lists[3]);
    }
}

}  // namespace
