/*
 * Drives the window's buttons against a scripted serial port and compares what comes out, byte for
 * byte and text for text. Most cases are rows of one table: the fields are filled, one button is
 * clicked, and then the written frames, the message boxes, the request code and the fields are
 * examined. Each test builds its own rig, so no state passes from one to the next. Separate tests
 * cover the order of the list entries, a closed port, a full queue, a destroyed stack and the
 * guard that keeps 43000 from staying selected in the baud list.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/DeviceCommands.h"
#include "app/FormDefaults.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "tests/support/StackRig.h"
#include "ui_frmMain.h"

using namespace velq;

namespace {

// No row expects a click to set 99, so finding it afterwards proves that the click left the code
// alone. Neither 0 nor -1 would serve: the writes set 0, and -1 is what the module holds when it
// is idle.
constexpr std::int32_t kUnchanged = 99;  // RequestCode before every click
// The two keys share no byte, so a command that sent the wrong key would show in its frame. The
// high byte goes first: the Reboot row carries BE EF and the ResetLineSettings row 0A 0B.
constexpr std::uint16_t kRebootKey = 0xBEEF;
constexpr std::uint16_t kResetKey = 0x0A0B;

// The keys have to be in the settings before the stack is built, so they are handed to the base
// class constructor and not assigned in the body of Rig.
SystemSettings Keys() {
    SystemSettings settings;
    settings.RebootKey = kRebootKey;
    settings.ResetKey = kResetKey;
    return settings;
}

// The window stack, an open port 1 on the scripted line, with every message
// box and monitor line recorded.
struct Rig : test::StackRig {
    // Passing false leaves port 1 present but closed, which is how the closed-port test gets its
    // refusal. The other tests take the default and start on an open line.
    explicit Rig(bool openPort = true) : StackRig(Keys()) {
        lib.AddPort(1);
        if (openPort) {
            // A constructor cannot use ASSERT_EQ, because that macro returns from the function
            // with a value. A failed opening is therefore only recorded here, and the test body
            // still runs.
            EXPECT_EQ(comm().OpenComm(1, 9600, 0, 0), 0);
        }
        // The echo must be on for sent frames to appear among the monitor lines that the later
        // tests count and compare.
        SetAllowMonitor(true);
        // Comes after the opening, because the tests count writes exactly and only those caused by
        // a click may be in the log.
        lib.ClearLog();
    }

    // Every frame written to the line, as hex text.
    std::vector<std::string> Sent() const {
        // Keeps the order in which the frames were written. The text must have the format used by
        // the table, upper-case pairs separated by single spaces with the CRC at the end, since
        // the rows are compared as plain strings.
        std::vector<std::string> frames;
        for (const auto& w : lib.Writes())
            frames.push_back(GetHEXString(w.bytes));
        return frames;
    }
};

using Set = std::function<void(Ui::frmMain&)>;
using Check = std::function<void(const Ui::frmMain&)>;

// Builds a step to be run later, once the rig's window exists. It takes a pointer to a member of
// the form and not a widget, because the table is filled before there is any window to point into.
Set Choose(QComboBox* Ui::frmMain::*list, const char* entry) {
    return [list, entry](Ui::frmMain& ui) {
        const int i = (ui.*list)->findText(QString::fromUtf8(entry));
        // Guards against a misspelt entry, for which findText returns -1 and the selection would
        // be silently emptied. ASSERT_GE leaves only this lambda, so the row goes on to click its
        // button, but the test is already marked as failed.
        ASSERT_GE(i, 0) << entry;
        (ui.*list)->setCurrentIndex(i);
    };
}
// Text typed into an editable list, over whatever was chosen before.
Set TypeInto(QComboBox* Ui::frmMain::*list, const char* text) {
    // Changes the text without picking an entry, so the list can show something that none of its
    // entries matches. The TypedText rows use this to prove that such text is refused as no
    // choice.
    return [list, text](Ui::frmMain& ui) { (ui.*list)->setEditText(QString::fromUtf8(text)); };
}
Set Enter(QLineEdit* Ui::frmMain::*box, const char* text) {
    return [box, text](Ui::frmMain& ui) { (ui.*box)->setText(QString::fromUtf8(text)); };
}
// The order counts, as b works on what a has left behind. In WriteInputEnable_ChosenThenTypedOver
// the entry 低速 is chosen first and abc typed over it, and the click must not fall back on the
// earlier choice.
Set Both(Set a, Set b) {
    return [a, b](Ui::frmMain& ui) {
        a(ui);
        b(ui);
    };
}
// The object name is added to the failure message because a row may check a dozen boxes, and the
// differing texts alone would not tell which one is wrong.
Check HasText(QLineEdit* Ui::frmMain::*box, const char* text) {
    return [box, text](const Ui::frmMain& ui) {
        EXPECT_EQ((ui.*box)->text(), QString::fromUtf8(text))
            << (ui.*box)->objectName().toStdString();
    };
}
// A blanked field holds one space, not an empty string, and the comparison is exact.
// ReadCalibration shows the difference: with a channel chosen just1 ends up empty, while without
// one it holds the space.
Check Blank(QLineEdit* Ui::frmMain::*box) {
    return HasText(box, " ");
}
// An index of -1 means that the read has emptied the list. For reads that leave their list alone
// the row expects the entry chosen beforehand: after ReadSensorType the entry K is still selected,
// at index 2.
Check Selected(QComboBox* Ui::frmMain::*list, int index) {
    return [list, index](const Ui::frmMain& ui) { EXPECT_EQ((ui.*list)->currentIndex(), index); };
}
// MAV is not among the boxes the test fills with 9. The raw reads turn it into three dashes, and
// where the station is refused first the row expects the 0 it started with.
Check MavIs(const char* text) {
    return [text](const Ui::frmMain& ui) { EXPECT_EQ(ui.MAV->text(), QString::fromUtf8(text)); };
}
// Runs every check even when an earlier one has failed, so a single run reports all the wrong
// fields of a row.
Check All(std::vector<Check> checks) {
    return [checks](const Ui::frmMain& ui) {
        for (const auto& c : checks)
            c(ui);
    };
}

// These two texts also decide which icon a row expects: the boxes asking for a choice carry none,
// while other refusals in the table carry a warning. A new prompt without an icon has to be added
// to that comparison too. The line break at the end of kNoChoice belongs to the text and is
// compared.
const char* const kNoChannel = "请先选择通道";
const char* const kNoChoice = "请先选择\r\n";

// One click with everything that is set before it and expected after it. The rows use designated
// initializers, which must follow the order of declaration, so moving a field here breaks the
// table. A field that a row leaves out keeps the default given here.
struct Row {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores only.
    const char* name;
    QPushButton* Ui::frmMain::*button;
    // Typed into the field as it stands, so bad input can be tried as well. A fraction is rounded
    // with halves going to the even number: 2.5 gives station 02 and 3.5 gives station 04.
    // Full-width digits are accepted, and 256, -1, an empty text and 0x10 are refused.
    const char* station = "1";  // Slaveaddr
    // Counted from 0, so index 11 is CH12. The index is added to the first register of a block:
    // the upper limits begin at 003C, and CH12 is therefore written at 003C + 0B = 0047.
    int channel = 0;            // CHx index; -1 nothing chosen
    // Runs after the boxes have been filled with 9, so its value replaces the filler. Rows named
    // NothingChosen leave it null and rely on the lists having no selection when the window opens.
    Set set = nullptr;
    // A limit is sent in tenths, so 12.3 becomes 123 and goes out as 00 7B, while 12.25 gives
    // 122.5 and is rounded to the even 122, 00 7A. The calibration is rounded without scaling:
    // -12.8 becomes -13, FF F3 in two's complement.
    const char* frame = nullptr;  // the frame on the line, CRC included; nullptr: nothing sent
    // A null pointer means that no box may appear at all. No row sets this together with frame,
    // since a refused command must not reach the line.
    const char* message = nullptr;
    // Shows how far a refused click got. A bad station leaves 99, because it is checked first.
    // ReadUpperLimit_NoChannel expects 54, as that read sets its code before it looks at the
    // channel. Writes differ among themselves: without a channel WriteInputEnable has already set
    // 0, while WriteAnalogType has changed nothing.
    std::int32_t code = kUnchanged;  // RequestCode after the click
    // For what the other columns do not cover, mostly which fields the click has blanked and which
    // neighbours it has left at 9.
    Check check = nullptr;
};

// GoogleTest prints the parameter of a failing row with this operator. Without it the report would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.name;
}

using F = Ui::frmMain;

// Each frame is station, function, register, then a count or value, with the CRC last and its low
// byte first. In 01 06 00 1F 00 05 78 0F station 1 writes 5 to register 001F, and 78 0F is the
// CRC. Function 10 adds a byte count before the values: twelve registers are 00 0C and need 24
// bytes, hence 18. The input enable and the sensor enable share their registers, so both reads of
// CH12 expect the same frame and differ only in the code.
const Row kRows[] = {
    // --- reads of one register, no channel needed ---
    {.name = "ReadCH1",
     .button = &F::Command8,
     .frame = "01 03 00 28 00 01 04 02",
     .code = 2,
     .check = All({Blank(&F::CH1), HasText(&F::CH2, "9")})},
    {.name = "ReadCH1_StationZero",
     .button = &F::Command8,
     .station = "0",
     .frame = "00 03 00 28 00 01 05 D3",
     .code = 2},
    {.name = "ReadCH2",
     .button = &F::Command9,
     .frame = "01 03 00 29 00 01 55 C2",
     .code = 3,
     .check = Blank(&F::CH2)},
    {.name = "ReadCH3",
     .button = &F::Command10,
     .frame = "01 03 00 2A 00 01 A5 C2",
     .code = 4,
     .check = Blank(&F::CH3)},
    {.name = "ReadCH4",
     .button = &F::Command11,
     .frame = "01 03 00 2B 00 01 F4 02",
     .code = 5,
     .check = Blank(&F::CH4)},
    {.name = "ReadCH5",
     .button = &F::Command31,
     .frame = "01 03 00 2C 00 01 45 C3",
     .code = 11,
     .check = Blank(&F::CH5)},
    {.name = "ReadCH6",
     .button = &F::Command30,
     .frame = "01 03 00 2D 00 01 14 03",
     .code = 12,
     .check = Blank(&F::CH6)},
    {.name = "ReadCH7",
     .button = &F::Command29,
     .frame = "01 03 00 2E 00 01 E4 03",
     .code = 13,
     .check = Blank(&F::CH7)},
    {.name = "ReadCH8",
     .button = &F::Command28,
     .frame = "01 03 00 2F 00 01 B5 C3",
     .code = 14,
     .check = Blank(&F::CH8)},
    {.name = "ReadCH9",
     .button = &F::Command19,
     .frame = "01 03 00 30 00 01 84 05",
     .code = 16,
     .check = Blank(&F::CH9)},
    {.name = "ReadCH10",
     .button = &F::Command18,
     .frame = "01 03 00 31 00 01 D5 C5",
     .code = 17,
     .check = Blank(&F::CH10)},
    {.name = "ReadCH11",
     .button = &F::Command17,
     .frame = "01 03 00 32 00 01 25 C5",
     .code = 18,
     .check = Blank(&F::CH11)},
    {.name = "ReadCH12",
     .button = &F::Command16,
     .frame = "01 03 00 33 00 01 74 05",
     .code = 19,
     .check = All({Blank(&F::CH12), HasText(&F::CH11, "9")})},
    {.name = "ReadAllChannels",
     .button = &F::Command12,
     .channel = -1,
     .frame = "01 03 00 28 00 0C C5 C7",
     .code = 6,
     .check = All({Blank(&F::CH1), Blank(&F::CH2), Blank(&F::CH3), Blank(&F::CH4), Blank(&F::CH5),
                   Blank(&F::CH6), Blank(&F::CH7), Blank(&F::CH8), Blank(&F::CH9), Blank(&F::CH10),
                   Blank(&F::CH11), Blank(&F::CH12)})},
    {.name = "ReadTemperature",
     .button = &F::Command25,
     .channel = -1,
     .frame = "01 03 00 20 00 01 85 C0",
     .code = 8,
     .check = HasText(&F::NtcTemp, "9")},
    {.name = "ReadStationAddress",
     .button = &F::Command20,
     .frame = "01 03 00 1E 00 01 E4 0C",
     .code = 9,
     .check = Blank(&F::fhGPRSaddr)},
    {.name = "ReadBaudRate",
     .button = &F::Command7,
     .set = Choose(&F::bt, "2400"),
     .frame = "01 03 00 1F 00 01 B5 CC",
     .code = 10,
     .check = Selected(&F::bt, -1)},
    {.name = "ReadRandomId",
     .button = &F::Command58,
     .frame = "01 03 00 21 00 01 D4 00",
     .code = 15,
     .check = Blank(&F::random_ID)},
    {.name = "ReadSensorType",
     .button = &F::Command27,
     .channel = -1,
     .set = Choose(&F::Array_type, "K"),
     .frame = "01 03 00 DC 00 01 45 F0",
     .code = 20,
     .check = Selected(&F::Array_type, 2)},
    {.name = "ReadStopBits",
     .button = &F::Command65,
     .set = Choose(&F::usart_stop, "2.0"),
     .frame = "01 03 00 22 00 01 24 00",
     .code = 50,
     .check = Selected(&F::usart_stop, -1)},
    {.name = "ReadParity",
     .button = &F::Command57,
     .set = Choose(&F::usart_PS, "ODD"),
     .frame = "01 03 00 23 00 01 75 C0",
     .code = 51,
     .check = Selected(&F::usart_PS, -1)},

    // --- per-channel reads, CH12 ---
    {.name = "ReadAnalogType_CH12",
     .button = &F::Command40,
     .channel = 11,
     .set = Choose(&F::Analog_type1, "0~10V"),
     .frame = "01 03 00 D3 00 01 75 F3",
     .code = 21,
     .check = Selected(&F::Analog_type1, -1)},
    {.name = "ReadCalibration_CH12",
     .button = &F::Command2,
     .channel = 11,
     .frame = "01 03 01 87 00 01 35 DF",
     .code = 31,
     .check = HasText(&F::just1, "")},
    {.name = "ReadUpperLimit_CH12",
     .button = &F::Command51,
     .channel = 11,
     .frame = "01 03 00 47 00 01 34 1F",
     .code = 54,
     .check = Blank(&F::Conversion_H)},
    {.name = "ReadLowerLimit_CH12",
     .button = &F::Command49,
     .channel = 11,
     .frame = "01 03 00 5B 00 01 F5 D9",
     .code = 55,
     .check = Blank(&F::Conversion_L)},
    {.name = "ReadInputEnable_CH12",
     .button = &F::Command43,
     .channel = 11,
     .set = Choose(&F::CV_EN, "低速"),
     .frame = "01 03 02 63 00 01 75 AC",
     .code = 56,
     .check = Selected(&F::CV_EN, -1)},
    {.name = "ReadSensorEnable_CH12",
     .button = &F::Command44,
     .channel = 11,
     .set = Choose(&F::Sensor_EN, "开启"),
     .frame = "01 03 02 63 00 01 75 AC",
     .code = 57,
     .check = Selected(&F::Sensor_EN, 1)},
    {.name = "ReadRaw03_CH12",
     .button = &F::Command47,
     .channel = 11,
     .frame = "01 03 00 0B 00 01 F5 C8",
     .code = 60,
     .check = All({Blank(&F::CH_data16Bit), MavIs("---"), HasText(&F::CH_data16BitX2, "9")})},
    {.name = "ReadRaw04_CH12",
     .button = &F::Command46,
     .channel = 11,
     .frame = "01 04 00 0B 00 01 40 08",
     .code = 61,
     .check = All({Blank(&F::CH_data16BitX2), MavIs("---")})},
    {.name = "ReadRawKestra_CH12",
     .button = &F::Command52,
     .channel = 11,
     .frame = "01 03 01 9B 00 01 F4 19",
     .code = 62,
     .check = All({Blank(&F::CH_data16BitKestra), MavIs("---")})},

    // --- per-channel reads without a channel: the code is set first, some fields cleared first ---
    {.name = "ReadUpperLimit_NoChannel",
     .button = &F::Command51,
     .channel = -1,
     .message = kNoChannel,
     .code = 54,
     .check = HasText(&F::Conversion_H, "9")},
    {.name = "ReadRaw03_NoChannel",
     .button = &F::Command47,
     .channel = -1,
     .message = kNoChannel,
     .code = 60,
     .check = All({Blank(&F::CH_data16Bit), MavIs("---")})},
    {.name = "ReadRaw04_NoChannel",
     .button = &F::Command46,
     .channel = -1,
     .message = kNoChannel,
     .code = 61,
     .check = All({Blank(&F::CH_data16BitX2), MavIs("---")})},
    {.name = "ReadCalibration_NoChannel",
     .button = &F::Command2,
     .channel = -1,
     .message = kNoChannel,
     .code = 31,
     .check = Blank(&F::just1)},
    {.name = "ReadAnalogType_NoChannel",
     .button = &F::Command40,
     .channel = -1,
     .set = Choose(&F::Analog_type1, "0~5V"),
     .message = kNoChannel,
     .code = 21,
     .check = Selected(&F::Analog_type1, 0)},

    // --- writes of one register ---
    {.name = "WriteStationAddress_5",
     .button = &F::Command21,
     .set = Enter(&F::fhGPRSaddr, "5"),
     .frame = "01 06 00 1E 00 05 29 CF",
     .code = 0},
    {.name = "WriteStationAddress_300",
     .button = &F::Command21,
     .set = Enter(&F::fhGPRSaddr, "300"),
     .frame = "01 06 00 1E 01 2C E9 81",
     .code = 0},
    {.name = "WriteStationAddress_BlankAfterRead",
     .button = &F::Command21,
     .set = Enter(&F::fhGPRSaddr, " "),
     .message = "站地址设置不能为空，请输入0~65535之间的数"},
    {.name = "WriteStationAddress_65536",
     .button = &F::Command21,
     .set = Enter(&F::fhGPRSaddr, "65536"),
     .message = "站地址设置超出范围，请输入0~65535之间的数"},
    {.name = "WriteStationAddress_Negative",
     .button = &F::Command21,
     .set = Enter(&F::fhGPRSaddr, "-1"),
     .message = "站地址设置超出范围，请输入0~65535之间的数"},
    {.name = "WriteBaud_9600",
     .button = &F::Command6,
     .channel = -1,
     .set = Choose(&F::bt, "9600"),
     .frame = "01 06 00 1F 00 05 78 0F",
     .code = 0},
    {.name = "WriteBaud_115200",
     .button = &F::Command6,
     .set = Choose(&F::bt, "115200"),
     .frame = "01 06 00 1F 00 0B F9 CB",
     .code = 0},
    {.name = "WriteBaud_NothingChosen", .button = &F::Command6, .message = kNoChoice},
    {.name = "WriteStopBits_2",
     .button = &F::Command64,
     .set = Choose(&F::usart_stop, "2.0"),
     .frame = "01 06 00 22 00 02 A8 01",
     .code = 0},
    {.name = "WriteStopBits_NothingChosen", .button = &F::Command64, .message = kNoChoice},
    {.name = "WriteParity_Odd",
     .button = &F::Command60,
     .set = Choose(&F::usart_PS, "ODD"),
     .frame = "01 06 00 23 00 01 B9 C0",
     .code = 0},
    {.name = "WriteParity_NothingChosen", .button = &F::Command60, .message = kNoChoice},
    {.name = "Reboot",
     .button = &F::Command59,
     .channel = -1,
     .frame = "01 06 00 25 BE EF A8 2D",
     .code = 0},
    {.name = "ResetLineSettings",
     .button = &F::Command13,
     .channel = -1,
     .frame = "01 06 01 09 0A 0B 1F 53",
     .code = 7},
    {.name = "WriteSensorType_N",
     .button = &F::Command26,
     .channel = -1,
     .set = Choose(&F::Array_type, "N"),
     .frame = "01 06 00 DC 00 17 08 3E",
     .code = 0},
    {.name = "WriteSensorType_K",
     .button = &F::Command26,
     .set = Choose(&F::Array_type, "K"),
     .frame = "01 06 00 DC 00 10 49 FC",
     .code = 0},
    {.name = "WriteSensorType_NothingChosen", .button = &F::Command26, .message = kNoChoice},
    {.name = "WriteAnalogType_CH3_4to20mA",
     .button = &F::Command41,
     .channel = 2,
     .set = Choose(&F::Analog_type1, "4~20mA"),
     .frame = "01 06 00 CA 00 42 29 C5",
     .code = 0},
    {.name = "WriteAnalogType_CH12_0to5V",
     .button = &F::Command41,
     .channel = 11,
     .set = Choose(&F::Analog_type1, "0~5V"),
     .frame = "01 06 00 D3 00 2A F9 EC",
     .code = 0},
    {.name = "WriteAnalogType_NothingChosen", .button = &F::Command41, .message = kNoChoice},
    {.name = "WriteAnalogType_NoChannel",
     .button = &F::Command41,
     .channel = -1,
     .set = Choose(&F::Analog_type1, "0~5V"),
     .message = kNoChannel},
    {.name = "WriteAnalogType_NoChannelNoChoice_ChannelFirst",
     .button = &F::Command41,
     .channel = -1,
     .message = kNoChannel},
    {.name = "WriteInputEnable_CH1_Fast",
     .button = &F::Command42,
     .set = Choose(&F::CV_EN, "快速"),
     .frame = "01 06 02 58 00 02 88 60",
     .code = 0},
    {.name = "WriteInputEnable_CH12_Off",
     .button = &F::Command42,
     .channel = 11,
     .set = Choose(&F::CV_EN, "关闭"),
     .frame = "01 06 02 63 00 00 78 6C",
     .code = 0},
    // Nothing chosen is refused, where 0x00FF would have been written.
    {.name = "WriteInputEnable_NothingChosen",
     .button = &F::Command42,
     .message = kNoChoice,
     .code = 0},
    {.name = "WriteInputEnable_TypedText",
     .button = &F::Command42,
     .set = TypeInto(&F::CV_EN, "快"),
     .message = kNoChoice,
     .code = 0},
    {.name = "WriteInputEnable_ChosenThenTypedOver",
     .button = &F::Command42,
     .set = Both(Choose(&F::CV_EN, "低速"), TypeInto(&F::CV_EN, "abc")),
     .message = kNoChoice,
     .code = 0},
    {.name = "WriteInputEnable_NoChannel",
     .button = &F::Command42,
     .channel = -1,
     .set = Choose(&F::CV_EN, "快速"),
     .message = kNoChannel,
     .code = 0},
    {.name = "WriteSensorEnable_CH1_On",
     .button = &F::Command45,
     .set = Choose(&F::Sensor_EN, "开启"),
     .frame = "01 06 02 58 00 01 C8 61",
     .code = 0},
    {.name = "WriteSensorEnable_NothingChosen",
     .button = &F::Command45,
     .message = kNoChoice,
     .code = 0},
    {.name = "WriteSensorEnable_NoChannel",
     .button = &F::Command45,
     .channel = -1,
     .message = kNoChannel,
     .code = 0},

    // --- limits keep their tenths; the calibration is rounded and unscaled ---
    {.name = "WriteUpperLimit_20",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "20"),
     .frame = "01 06 00 3C 00 C8 48 50",
     .code = 0},
    {.name = "WriteUpperLimit_12_3",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "12.3"),
     .frame = "01 06 00 3C 00 7B 09 E5",
     .code = 0},
    {.name = "WriteUpperLimit_12_25",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "12.25"),
     .frame = "01 06 00 3C 00 7A C8 25",
     .code = 0},
    {.name = "WriteUpperLimit_12_5",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "12.5"),
     .frame = "01 06 00 3C 00 7D 89 E7",
     .code = 0},
    {.name = "WriteUpperLimit_FullWidth0_15",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "０．１５"),
     .frame = "01 06 00 3C 00 02 C8 07",
     .code = 0},
    {.name = "WriteUpperLimit_3276_7",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "3276.7"),
     .frame = "01 06 00 3C 7F FF 29 B6",
     .code = 0},
    {.name = "WriteUpperLimit_Minus3276_8",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "-3276.8"),
     .frame = "01 06 00 3C 80 00 28 06",
     .code = 0},
    {.name = "WriteUpperLimit_3276",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "3276"),
     .frame = "01 06 00 3C 7F F8 68 74",
     .code = 0},
    {.name = "WriteUpperLimit_Minus3276",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "-3276"),
     .frame = "01 06 00 3C 80 08 29 C0",
     .code = 0},
    {.name = "WriteUpperLimit_3276_8",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "3276.8"),
     .message = "物理量上限超出范围，请输入-3276.8~3276.7之间的数"},
    {.name = "WriteUpperLimit_Minus3276_9",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, "-3276.9"),
     .message = "物理量上限超出范围，请输入-3276.8~3276.7之间的数"},
    {.name = "WriteUpperLimit_Empty",
     .button = &F::Command50,
     .set = Enter(&F::Conversion_H, ""),
     .message = "物理量上限不能为空，请输入-3276.8~3276.7之间的数"},
    {.name = "WriteUpperLimit_CH12",
     .button = &F::Command50,
     .channel = 11,
     .set = Enter(&F::Conversion_H, "1"),
     .frame = "01 06 00 47 00 0A B9 D8",
     .code = 0},
    {.name = "WriteUpperLimit_NoChannel",
     .button = &F::Command50,
     .channel = -1,
     .set = Enter(&F::Conversion_H, "20"),
     .message = kNoChannel,
     .code = 0},
    // The text is checked before anything changes, channel or not.
    {.name = "WriteUpperLimit_BadTextNoChannel",
     .button = &F::Command50,
     .channel = -1,
     .set = Enter(&F::Conversion_H, "1e3"),
     .message = "物理量上限不是有效的数字，请输入-3276.8~3276.7之间的数"},
    {.name = "WriteLowerLimit_CH12_Minus12_3",
     .button = &F::Command48,
     .channel = 11,
     .set = Enter(&F::Conversion_L, "-12.3"),
     .frame = "01 06 00 5B FF 85 78 4A",
     .code = 0},
    {.name = "WriteLowerLimit_NotANumber",
     .button = &F::Command48,
     .set = Enter(&F::Conversion_L, "12,3"),
     .message = "物理量下限不是有效的数字，请输入-3276.8~3276.7之间的数"},
    {.name = "WriteCalibration_CH12_12_7",
     .button = &F::Command3,
     .channel = 11,
     .set = Enter(&F::just1, "12.7"),
     .frame = "01 06 01 87 00 0D F9 DA",
     .code = 0},
    {.name = "WriteCalibration_Minus12_8",
     .button = &F::Command3,
     .set = Enter(&F::just1, "-12.8"),
     .frame = "01 06 01 7C FF F3 48 5B",
     .code = 0},
    {.name = "WriteCalibration_32768",
     .button = &F::Command3,
     .set = Enter(&F::just1, "32768"),
     .message = "满量程校准超出范围，请输入-32768~32767之间的数"},
    {.name = "WriteCalibration_NoChannel",
     .button = &F::Command3,
     .channel = -1,
     .set = Enter(&F::just1, "1"),
     .message = kNoChannel,
     .code = 0},

    // --- all twelve channels at once, function 10; the channel list plays no part ---
    {.name = "AllInputEnable_Fast",
     .button = &F::Command15,
     .channel = -1,
     .set = Choose(&F::CV_EN, "快速"),
     .frame = "01 10 02 58 00 0C 18 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 02 00 "
              "02 00 02 1A 45",
     .code = 0},
    {.name = "AllInputEnable_Off",
     .button = &F::Command15,
     .channel = -1,
     .set = Choose(&F::CV_EN, "关闭"),
     .frame = "01 10 02 58 00 0C 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 95 9C",
     .code = 0},
    {.name = "AllInputEnable_Slow_ChannelChosen",
     .button = &F::Command15,
     .channel = 4,
     .set = Choose(&F::CV_EN, "低速"),
     .frame = "01 10 02 58 00 0C 18 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 01 00 "
              "01 00 01 53 50",
     .code = 0},
    {.name = "AllInputEnable_NothingChosen", .button = &F::Command15, .message = kNoChoice},
    {.name = "AllInputEnable_TypedText",
     .button = &F::Command15,
     .set = TypeInto(&F::CV_EN, "快速1"),
     .message = kNoChoice},
    {.name = "AllAnalogType_4to20mA",
     .button = &F::Command14,
     .channel = -1,
     .set = Choose(&F::Analog_type1, "4~20mA"),
     .frame = "01 10 00 C8 00 0C 18 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 42 00 "
              "42 00 42 0F B6",
     .code = 0},
    {.name = "AllAnalogType_0to5V",
     .button = &F::Command14,
     .set = Choose(&F::Analog_type1, "0~5V"),
     .frame = "01 10 00 C8 00 0C 18 00 2A 00 2A 00 2A 00 2A 00 2A 00 2A 00 2A 00 2A 00 2A 00 2A 00 "
              "2A 00 2A 10 39",
     .code = 0},
    {.name = "AllAnalogType_NothingChosen",
     .button = &F::Command14,
     .channel = -1,
     .message = kNoChoice},

    // --- the station field: 0 to 255 after rounding, checked before anything changes ---
    {.name = "Station_2_5",
     .button = &F::Command8,
     .station = "2.5",
     .frame = "02 03 00 28 00 01 04 31",
     .code = 2},
    {.name = "Station_3_5",
     .button = &F::Command8,
     .station = "3.5",
     .frame = "04 03 00 28 00 01 04 57",
     .code = 2},
    {.name = "Station_255",
     .button = &F::Command8,
     .station = "255",
     .frame = "FF 03 00 28 00 01 11 DC",
     .code = 2},
    {.name = "Station_17_FullWidth",
     .button = &F::Command8,
     .station = "１７",
     .frame = "11 03 00 28 00 01 06 92",
     .code = 2},
    {.name = "Station_256",
     .button = &F::Command8,
     .station = "256",
     .message = "站地址超出范围，请输入0~255之间的数",
     .check = HasText(&F::CH1, "9")},
    {.name = "Station_300",
     .button = &F::Command12,
     .station = "300",
     .message = "站地址超出范围，请输入0~255之间的数",
     .check = HasText(&F::CH5, "9")},
    {.name = "Station_Minus1",
     .button = &F::Command59,
     .station = "-1",
     .message = "站地址超出范围，请输入0~255之间的数"},
    {.name = "Station_Empty",
     .button = &F::Command13,
     .station = "",
     .message = "站地址不能为空，请输入0~255之间的数"},
    {.name = "Station_NotANumber",
     .button = &F::Command47,
     .station = "abc",
     .channel = 11,
     .message = "站地址不是有效的数字，请输入0~255之间的数",
     .check = All({HasText(&F::CH_data16Bit, "9"), MavIs("0")})},
    {.name = "Station_BadBeforeValueCheck",
     .button = &F::Command50,
     .station = "0x10",
     .set = Enter(&F::Conversion_H, "99999"),
     .message = "站地址不是有效的数字，请输入0~255之间的数"},
    {.name = "Station_256_AllChannels",
     .button = &F::Command15,
     .station = "256",
     .set = Choose(&F::CV_EN, "快速"),
     .message = "站地址超出范围，请输入0~255之间的数"},
};

class DeviceCommandRow : public ::testing::TestWithParam<Row> {};

// Every row gets a new window, so selections and pending requests cannot leak into the next one.
// No time is advanced after the click: the frame must have been written by the time click returns,
// and no reply can have changed the fields being checked.
TEST_P(DeviceCommandRow, SendsTheExactFrameOrRefuses) {
    const Row& r = GetParam();
    Rig rig;
    Ui::frmMain& ui = rig.ui;
    // Fields hold an old value, so a cleared one shows.
    for (QLineEdit* box : {ui.CH1,
                           ui.CH2,
                           ui.CH3,
                           ui.CH4,
                           ui.CH5,
                           ui.CH6,
                           ui.CH7,
                           ui.CH8,
                           ui.CH9,
                           ui.CH10,
                           ui.CH11,
                           ui.CH12,
                           ui.NtcTemp,
                           ui.fhGPRSaddr,
                           ui.random_ID,
                           ui.just1,
                           ui.Conversion_H,
                           ui.Conversion_L,
                           ui.CH_data16Bit,
                           ui.CH_data16BitX2,
                           ui.CH_data16BitKestra})
        box->setText(QStringLiteral("9"));
    // Has to be decoded as UTF-8, or the full-width digit in Station_17_FullWidth would not reach
    // the field as one character.
    ui.Slaveaddr->setText(QString::fromUtf8(r.station));
    ui.CHx->setCurrentIndex(r.channel);
    // Comes after the filler and the channel, so a row has the last word on any field it sets.
    if (r.set)
        r.set(ui);
    // Set last before the click, so that nothing done during the preparation can account for the
    // code found afterwards.
    rig.module().SetRequestCode(kUnchanged);

    (ui.*r.button)->click();

    const std::vector<std::string> sent = rig.Sent();
    if (r.frame) {
        // Stops the test when the count is wrong, because the next line reads the first element.
        // It also catches a command that sends its frame twice.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], r.frame);
    } else {
        // The streamed part is evaluated only when the expectation fails, and then there is a
        // frame to show. With an empty list front is not called.
        EXPECT_TRUE(sent.empty()) << sent.front();
    }
    if (r.message) {
        // Exactly one box is allowed, so a click that fails two checks, such as
        // Station_BadBeforeValueCheck with a bad station and a limit of 99999, must stop at the
        // first.
        ASSERT_EQ(rig.boxes.size(), 1u);
        const QString expected = QString::fromUtf8(r.message);
        EXPECT_EQ(rig.boxes[0].text, expected);
        EXPECT_EQ(rig.boxes[0].title, QString());  // the application's title
        // The icon is derived from the text and not stored in the row: the two prompts for a
        // choice expect none, and every other message in the table expects a warning.
        const bool choice =
            expected == QString::fromUtf8(kNoChannel) || expected == QString::fromUtf8(kNoChoice);
        EXPECT_EQ(rig.boxes[0].icon, choice ? MsgIcon::None : MsgIcon::Warning);
    } else {
        EXPECT_TRUE(rig.boxes.empty()) << rig.boxes.front().text.toStdString();
    }
    // Checked for refused clicks too, since this is the only column that tells a refusal before
    // the code was set from one after it.
    EXPECT_EQ(rig.module().CurrentRequestCode(), r.code);
    if (r.check)
        r.check(ui);
}

// The third argument names each case after its row, so a single button can be run by name instead
// of by its position in the table.
INSTANTIATE_TEST_SUITE_P(EveryButton, DeviceCommandRow, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes the commands send come from the order of the window's lists.
TEST(DeviceCommandLayout, ListsHoldTheEntriesTheRegistersExpect) {
    // This needs only the form and its defaults, no stack or port, so the window is built by hand
    // here.
    QWidget w;
    Ui::frmMain ui;
    ui.setupUi(&w);
    // Must follow setupUi, which creates the lists that the defaults are applied to.
    ApplyFormDefaults(ui);
    auto entries = [](const QComboBox* list) {
        std::vector<std::string> e;
        for (int i = 0; i < list->count(); ++i)
            e.push_back(list->itemText(i).toStdString());
        return e;
    };
    auto expected = [](const auto& table) {
        return std::vector<std::string>(table.begin(), table.end());
    };
    // Here the position itself is the value sent: 9600 stands at index 5 and is written as 00 05,
    // 115200 at index 11 as 00 0B. An entry inserted in the middle would shift the value of all
    // those after it.
    EXPECT_EQ(entries(ui.bt), expected(kBaudEntries));
    EXPECT_EQ(entries(ui.usart_stop), expected(kStopBitEntries));
    EXPECT_EQ(entries(ui.usart_PS), expected(kParityEntries));
    EXPECT_EQ(entries(ui.CV_EN), expected(kInputEnableEntries));
    EXPECT_EQ(entries(ui.Sensor_EN), expected(kSensorEnableEntries));
    // For this list and the next the value is not the position. Index 5 here sends 00 42, and the
    // sensor type K stands at index 2 but is sent as 00 10. The entries must still keep step with
    // the tables, or a choice would send its neighbour's value.
    EXPECT_EQ(entries(ui.Analog_type1), expected(kAnalogTypeEntries));
    EXPECT_EQ(entries(ui.Array_type), expected(kSensorTypeEntries));
    // The channel index is added to register addresses, so an extra entry would reach past the
    // twelve registers of a block.
    ASSERT_EQ(ui.CHx->count(), kChannelCount);
    for (int i = 0; i < kChannelCount; ++i)
        EXPECT_EQ(ui.CHx->itemText(i), QStringLiteral("CH%1").arg(i + 1));
}

// Unlike a refused station, a closed port is noticed late: the code is already 2 and CH1 already
// blank when the box appears. The box carries the information icon, and the monitor shows no sent
// line, because nothing went out.
TEST(DeviceCommands, WithThePortClosedTheCodeIsSetAndTheFieldClearedButNothingSent) {
    Rig rig(false);
    rig.ui.Slaveaddr->setText(QStringLiteral("1"));
    rig.ui.CH1->setText(QStringLiteral("9"));
    rig.ui.Command8->click();
    EXPECT_TRUE(rig.lib.Writes().empty());
    EXPECT_TRUE(rig.monitor.empty());
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text, QStringLiteral("串口未打开!"));
    EXPECT_EQ(rig.boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(rig.module().CurrentRequestCode(), 2);
    EXPECT_EQ(rig.ui.CH1->text(), QStringLiteral(" "));
}

// The lower-case pieces of the built texts reach the line, and the monitor, in upper case.
TEST(DeviceCommands, LowerCasePiecesAreEchoedInUpperCase) {
    Rig rig;
    rig.ui.Slaveaddr->setText(QStringLiteral("1"));
    rig.ui.Command12->click();
    // Index 5 is the entry sent as 00 42, so the second frame is the one spelled out in full in
    // the row AllAnalogType_4to20mA.
    rig.ui.Analog_type1->setCurrentIndex(5);
    rig.ui.Command14->click();
    // The first gets no answer, and the second goes out once the line has
    // been quiet for the late window.
    rig.vt.Advance(1009 + 500);
    // The three lines must come in this order: first frame sent, first frame unanswered, second
    // frame sent. Stopping here on another count keeps the indexing below within bounds.
    ASSERT_EQ(rig.monitor.size(), 3u);
    EXPECT_EQ(rig.monitor[0], QStringLiteral("发送: \r\n01 03 00 28 00 0C C5 C7"));
    EXPECT_EQ(rig.monitor[1], QStringLiteral("无应答: \r\n01 03 00 28 00 0C C5 C7"));
    // Only the two ends are compared. The start covers the header and the first value, the end the
    // last value and the CRC.
    EXPECT_TRUE(rig.monitor[2].startsWith(QStringLiteral("发送: \r\n01 10 00 C8 00 0C 18 00 42")));
    EXPECT_TRUE(rig.monitor[2].endsWith(QStringLiteral("00 42 0F B6")));
}

// Sixteen requests may wait behind the pending one; a click beyond them is
// checked and blanks its field as ever, then is refused in the monitor.
TEST(DeviceCommands, AClickBeyondTheQueueIsRefusedInTheMonitor) {
    Rig rig;
    rig.ui.Slaveaddr->setText(QStringLiteral("1"));
    const QString refused = QStringLiteral("请求过多, 已忽略");
    // Seventeen is one request on the line plus sixteen waiting. The clock stands still
    // throughout, so the first never times out and no place becomes free.
    for (int i = 0; i < 17; ++i)
        rig.ui.Command8->click();
    EXPECT_EQ(std::count(rig.monitor.begin(), rig.monitor.end(), refused), 0);
    // The earlier clicks have blanked the field, so it needs a value again to show that the
    // refused click blanks it as well.
    rig.ui.CH1->setText(QStringLiteral("9"));
    rig.ui.Command8->click();
    ASSERT_FALSE(rig.monitor.empty());
    EXPECT_EQ(rig.monitor.back(), refused);
    EXPECT_EQ(std::count(rig.monitor.begin(), rig.monitor.end(), refused), 1);
    EXPECT_EQ(rig.ui.CH1->text(), QStringLiteral(" "));
    // The line carries one request at a time, so of the eighteen clicks only the first has written
    // anything.
    EXPECT_EQ(rig.lib.Writes().size(), 1u);
    EXPECT_TRUE(rig.boxes.empty());
}

// Once the stack is gone no button reaches it: every click is a no-op, not a
// call into freed commands, and the baud list has no guard left.
TEST(DeviceCommands, ReleasedCommandsNoLongerAnswerTheButtons) {
    Rig rig;
    rig.ui.Slaveaddr->setText(QStringLiteral("1"));
    rig.ui.CHx->setCurrentIndex(0);
    // Destroys the stack while the window and its buttons live on, so any connection left behind
    // would still fire on the clicks below.
    rig.stack.reset();
    for (QPushButton* button : rig.window.findChildren<QPushButton*>())
        button->click();
    // With the stack alive this selection would jump to 9600. That it stays shows that the guard
    // went together with the stack.
    rig.ui.bt->setCurrentIndex(kBaudIndex43000);
    EXPECT_TRUE(rig.lib.Writes().empty());
    EXPECT_TRUE(rig.log.empty());
    EXPECT_EQ(rig.ui.bt->currentIndex(), kBaudIndex43000);
}

// Selects 43000 past the guard, as a selection made with signals blocked would.
void SneakIn43000(QComboBox& bt) {
    // The previous state is kept and put back afterwards, so that a list whose signals were
    // already blocked does not come out unblocked.
    const bool was = bt.blockSignals(true);
    bt.setCurrentIndex(kBaudIndex43000);
    bt.blockSignals(was);
}

// Whatever brings bt to 43000 leaves it on 9600.
TEST(BaudListGuard, Index43000BecomesIndex9600) {
    struct Way {
        const char* name;
        std::function<void(QComboBox&)> select;
    };
    const Way ways[] = {
        {"by code, as a decoded reply selects it",
         [](QComboBox& bt) { bt.setCurrentIndex(kBaudIndex43000); }},
        {"by code from nothing selected",
         [](QComboBox& bt) {
             // Starting from no selection makes sure that the next line is a real change of index,
             // since Qt does not signal a selection that stays the same.
             bt.setCurrentIndex(-1);
             bt.setCurrentIndex(kBaudIndex43000);
         }},
        {"by the operator's keyboard",
         [](QComboBox& bt) {
             // One press of the key moves down one entry, so the start has to be the entry just
             // above 43000.
             bt.setCurrentIndex(7);
             QTest::keyClick(&bt, Qt::Key_Down);
         }},
        {"on losing the focus",
         [](QComboBox& bt) {
             SneakIn43000(bt);
             // The event lives on the stack, which suits sendEvent, because it delivers at once
             // and does not take ownership. A posted event would have to be allocated on the heap.
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QCoreApplication::sendEvent(&bt, &out);
         }},
        {"on a change of its text",
         [](QComboBox& bt) {
             SneakIn43000(bt);
             // The added space makes the text of the selected entry differ while the index stays
             // the same, so only a reaction to the text can bring about the correction.
             bt.setItemText(kBaudIndex43000, QStringLiteral("43000 "));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Rig rig;
        way.select(*rig.ui.bt);
        EXPECT_EQ(rig.ui.bt->currentIndex(), kBaudIndex9600);
    }
}

// Gives every other entry both a change of index and a loss of focus, so a guard that reset too
// much would be caught by either.
TEST(BaudListGuard, LeavesEveryOtherEntryAlone) {
    Rig rig;
    for (int i = 0; i < rig.ui.bt->count(); ++i) {
        if (i == kBaudIndex43000)
            continue;
        rig.ui.bt->setCurrentIndex(i);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(rig.ui.bt, &out);
        EXPECT_EQ(rig.ui.bt->currentIndex(), i);
    }
}

TEST(BaudListGuard, TheBaudWriteNeverSends43000) {
    Rig rig;
    rig.ui.Slaveaddr->setText(QStringLiteral("1"));
    // Puts 43000 in place with signals blocked, so the list has had no chance to correct itself
    // before the click.
    SneakIn43000(*rig.ui.bt);
    // Calling click from code does not move the focus, so no loss of focus corrects the list here.
    // The correction has to happen within the command, before the value is read.
    rig.ui.Command6->click();
    ASSERT_EQ(rig.lib.Writes().size(), 1u);
    // The value is 00 05, the position of 9600, and the same frame as in WriteBaud_9600. The list
    // is checked as well, so that the window shows the rate that was really sent.
    EXPECT_EQ(GetHEXString(rig.lib.Writes()[0].bytes), "01 06 00 1F 00 05 78 0F");
    EXPECT_EQ(rig.ui.bt->currentIndex(), kBaudIndex9600);
}

}  // namespace
