// The core's texts in both languages: each helper's text in English once the
// English translation is installed, with its values in place, and the same
// call in Chinese without it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>
#include <cerrno>
#include <functional>
#include <memory>

#include "config/StoreRecovery.h"
#include "config/UserStore.h"
#include "device/ConfigFile.h"
#include "device/ConfigRegisters.h"
#include "device/ExceptionName.h"
#include "device/HeardText.h"
#include "device/NumberInput.h"
#include "device/RawValues.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "serial/NetworkAddress.h"
#include "serial/OpenFailureText.h"
#include "session/FileErrorText.h"
#include "session/SafeFile.h"

namespace velq {
namespace {

// One text in both languages. The literals are UTF-8, which is also what toStdString gives, and
// `what` labels a failure.
struct Case {
    const char* what;
    // A function and not a finished string, because the text has to be built again under each
    // language; a stored string would keep the language it was made in.
    std::function<QString()> text;
    const char* chinese;
    const char* english;
};

// Runs every case without a translator (the program's own Chinese), then with
// the English one, then without it again: nothing of English is left behind.
void CheckBothLanguages(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(c.text().toStdString(), c.chinese) << c.what;
    {
        // Lives only in this block, as installTranslator does not take ownership and the object
        // must outlive its use by the application.
        QTranslator english;
        // A failed load returns from this helper before anything is installed, so no translator is
        // left for later tests.
        ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velq_en.qm")));
        QCoreApplication::installTranslator(&english);
        for (const Case& c : cases)
            EXPECT_EQ(c.text().toStdString(), c.english) << c.what;
        // Always reached once the translator is installed and the texts are built, since a
        // mismatch in the loop is an EXPECT and does not return early.
        QCoreApplication::removeTranslator(&english);
    }
    for (const Case& c : cases)
        EXPECT_EQ(c.text().toStdString(), c.chinese) << c.what << " (after English)";
}

// Gives the refusal text of an address. The parse result is a variant whose string alternative is
// the problem; an accepted address yields "(parsed)", so a case that expected a refusal fails with
// a readable text.
QString AddressProblem(const char* text) {
    const auto parsed = ParseNetworkAddress(text);
    const auto* problem = std::get_if<std::string>(&parsed);
    return problem ? QString::fromStdString(*problem) : QStringLiteral("(parsed)");
}

TEST(CoreTexts, SerialFolder) {
    // The second argument shows only in the baud refusal: 43000 stands in both of its texts, while
    // the 9600 passed with NoSuchPort appears in neither.
    CheckBothLanguages({
        {"port missing", [] { return OpenFailureText(cComm::OpenFault::NoSuchPort, "9600"); },
         "串口不存在", "serial port does not exist"},
        {"baud refused, the rate in place",
         [] { return OpenFailureText(cComm::OpenFault::BadBaudRate, "43000"); },
         "不支持的波特率 43000", "baud rate 43000 not supported"},
        {"no permission", [] { return OpenFailureText(cComm::OpenFault::NoPermission, ""); },
         "没有权限, 请将用户加入 dialout 组后重新登录",
         "permission denied: add the user to the dialout group and log in again"},
        {"bad IPv4, the host in place", [] { return AddressProblem("tcp://300.1.1.1:502"); },
         "IPv4 地址无效: 300.1.1.1", "invalid IPv4 address: 300.1.1.1"},
        // A value that looks like a placeholder stays as it was typed.
        {"bad port, a %1 in it", [] { return AddressProblem("tcp://gw:%1"); },
         "端口号无效: %1 (1-65535)", "invalid port number: %1 (1-65535)"},
        {"no port", [] { return AddressProblem("tcp://gw"); }, "缺少端口号 (tcp://主机:端口)",
         "port number missing (tcp://host:port)"},
    });
}

TEST(CoreTexts, DeviceFolder) {
    // Gives the refusal text for a JSON config, or "(read)" when it is accepted, so that a wrong
    // acceptance shows up as a plain text mismatch.
    const auto refusal = [](const char* json) {
        const auto r = ConfigFromJson(QByteArray(json));
        const auto* refused = std::get_if<ConfigRefusal>(&r);
        return refused ? RefusalText(*refused) : QStringLiteral("(read)");
    };
    // Joins the three columns of a row into one string for the table. An empty column stays
    // visible as two spaces between the bars, as in the noise case.
    const auto heard = [](HeardEvent e) {
        const HeardRow row = RowOf(e);
        return row.kind + QStringLiteral(" | ") + row.asked + QStringLiteral(" | ") + row.answered;
    };
    // A refused read: in Modbus an exception reply carries the function code with its high bit
    // set, 0x03 becoming 0x83, and then the exception code, here 02. Offset 2 from UpperLimit must
    // be named CH3, the channels counting from 1.
    HeardEvent exception;
    exception.kind = HeardEvent::Kind::Pair;
    exception.request = ModbusRequest{1, 0x03, reg::UpperLimit + 2, 1, {}};
    exception.replyFrame.bytes = {0x01, 0x83, 0x02};
    // Two channels in one reply of four data bytes. 0xF800, which is -2048 as a signed 16-bit
    // number, must show as the error mark and not as -204.8; 0x019C is 412 and shows as 41.2.
    HeardEvent read;
    read.kind = HeardEvent::Kind::Pair;
    read.request = ModbusRequest{1, 0x03, reg::ChannelValue, 2, {}};
    read.replyFrame.bytes = WithCRC({0x01, 0x03, 0x04, 0xF8, 0x00, 0x01, 0x9C});
    // The kind stays at its default and there is no request, so the asked column is empty and the
    // bytes are listed as they came.
    HeardEvent noise;
    noise.replyFrame.bytes = {0xFF, 0x00, 0x11};

    CheckBothLanguages({
        {"file not JSON, line and column", [&] { return refusal("{\n  \"format\": \n}"); },
         "第 3 行, 第 2 列: 不是有效的 JSON: 缺少对象",
         "line 3, column 2: not valid JSON: missing object"},
        {"unknown version, both numbers",
         [&] { return refusal(R"({"format": "velq-module-config", "version": 7})"); },
         "version: 未知的版本 7; 本程序读取版本 1",
         "version: unknown version 7; this program reads version 1"},
        {"register not read",
         [] {
             // With no registers given, the refusal names just one, 0x00C8. std::get throws if the
             // empty map were accepted, which fails the test.
             const auto r = ConfigFromRegisters({});
             return RefusalText(std::get<ConfigRefusal>(r));
         },
         "寄存器 0x00C8 (CH1.type): 未读取", "register 0x00C8 (CH1.type): not read"},
        {"number refusal names the field",
         [] { return NumberRefusal(kUpperLimitField, NumberStatus::OutOfRange); },
         "物理量上限超出范围，请输入-3276.8~3276.7之间的数",
         "Upper limit out of range, enter a number in the range -3276.8~3276.7"},
        {"empty station", [] { return NumberRefusal(kStationField, NumberStatus::Empty); },
         "站地址不能为空，请输入0~255之间的数",
         "Station address is empty, enter a number in the range 0~255"},
        {"43000 in a file",
         [] {
             // The QString alternative holds the refusal; an accepted 43000 would make std::get
             // throw.
             const auto v = ParseFieldValue(ConfigField::Baud, u"43000");
             return std::get<QString>(v);
         },
         "PC端不支持43000", "The PC does not support 43000"},
        {"exception name", [] { return QString::fromStdString(ExceptionName(0x02)); },
         "非法数据地址", "illegal data address"},
        {"open live-zero input",
         [] { return QString::fromStdString(ConvertRaw(RawLayout::Kestra, 0x7FF0, 5).text); },
         "开路", "open circuit"},
        {"heard exception", [&] { return heard(exception); },
         "异常 | 读取 CH3 上限 | 异常 02: 非法数据地址",
         "Exception | Read CH3 upper limit | Exception 02: illegal data address"},
        {"heard read with the error mark", [&] { return heard(read); },
         "应答 | 读取 CH1–CH2 | 错误 41.2", "Reply | Read CH1–CH2 | Error 41.2"},
        {"heard noise", [&] { return heard(noise); }, "噪声 |  | 噪声 3 字节: FF 00 11",
         "Noise |  | Noise, 3 bytes: FF 00 11"},
    });
}

// The listening window's CSV keeps its rows in Chinese whatever the language.
TEST(CoreTexts, HeardRowsForFilesStayChinese) {
    // A single-register write, function 06, whose reply echoes address and value: the closing 00
    // 02 repeats the 2 of the request, shown as Fast or 快速.
    HeardEvent e;
    e.kind = HeardEvent::Kind::Pair;
    e.request = ModbusRequest{1, 0x06, reg::InputEnable, 1, {2}};
    e.replyFrame.bytes = {0x01, 0x06, 0x02, 0x58, 0x00, 0x02};
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velq_en.qm")));
    QCoreApplication::installTranslator(&english);
    // Both rows are built while English is installed; only then does the second one show that
    // HeardWords::Chinese overrides the translator.
    const HeardRow shown = RowOf(e);
    const HeardRow file = RowOf(e, HeardWords::Chinese);
    // The rows already hold finished text, so the translator can go before the checks.
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(shown.asked, QStringLiteral("Write CH1 enable"));
    EXPECT_EQ(shown.answered, QStringLiteral("Fast"));
    EXPECT_EQ(file.kind, QStringLiteral("应答"));
    EXPECT_EQ(file.asked, QStringLiteral("写 CH1 使能"));
    EXPECT_EQ(file.answered, QStringLiteral("快速"));
}

TEST(CoreTexts, SessionFolder) {
    CheckBothLanguages({
        {"full disk", [] { return SystemErrorText(ENOSPC); }, "设备上没有空间",
         "No space left on device"},
        // Not in the table: the system's own words, English for English
        // whatever the process's locale.
        {"an error the table does not list (the C locale's words here)",
         [] { return SystemErrorText(ECONNREFUSED); }, "Connection refused", "Connection refused"},
        {"velq's own refusal",
         [] {
             // The error number is 0 here: the kind alone picks the text.
             return FileFaultText({FileFault::Kind::SymbolicLink, 0});
         },
         "是符号链接, 不写入", "is a symbolic link, not written"},
        {"failed save, path and reason",
         [] {
             // The path holds a %1 on purpose: it must come through as typed and not be filled
             // with the reason. The final true marks a write, which adds the "write failed"
             // prefix.
             return FileFailure{FileFailure::Kind::System, "/d/%1.csv", EACCES, true}.Text();
         },
         "写入失败: /d/%1.csv: 权限不够", "write failed: /d/%1.csv: Permission denied"},
        {"failed read",
         [] {
             // With false, for a read, the text is just path and reason, without a prefix.
             return FileFailure{FileFailure::Kind::System, "/d/a.json", ENOENT, false}.Text();
         },
         "/d/a.json: 没有那个文件或目录", "/d/a.json: No such file or directory"},
        {"not a regular file",
         [] {
             // This kind has its own wording: neither the write prefix nor a system reason
             // appears, although the flag is true.
             return FileFailure{FileFailure::Kind::NotRegular, "/dev/null", 0, true}.Text();
         },
         "不是普通文件: /dev/null", "not a regular file: /dev/null"},
    });
}

TEST(CoreTexts, ConfigFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("velq.conf");
    {
        // The block closes the file, and so flushes it, before OpenUserStore reads it.
        QFile junk(path);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // A section header without its closing bracket, then two bytes that can never occur in
        // UTF-8.
        junk.write("[System\n\xff\xfe=\n");
    }
    // The notice is asked for after the store is open, once the language
    // (which may come from the store) is known.
    const UserStore user = OpenUserStore(path);
    // Stops here on another outcome, as the notice checked below belongs to this one.
    ASSERT_EQ(user.recovery.outcome, StoreRecovery::Outcome::KeptAsBad);
    // Only the flag is set, with no file behind it, so the notice has to come from the flag alone.
    UserStore locked;
    locked.locked = true;
    CheckBothLanguages({
        {"unreadable file kept aside", [&] { return user.Notice(); },
         "设置文件无法读取, 已改用默认值 (原文件已保存为 velq.conf.bad)",
         "settings file unreadable, using the defaults (the file was kept as velq.conf.bad)"},
        {"locked file", [&] { return locked.Notice(); }, "设置文件被锁定, 本次不保存设置",
         "settings file locked, settings are not saved this time"},
    });
}

}  // namespace
}  // namespace velq
