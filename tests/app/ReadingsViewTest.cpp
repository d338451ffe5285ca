/*
 * Checks how decoded reply frames show up in the window's text boxes, lists, MAV label and message
 * boxes. Each test puts the widgets into a known state, passes a numeric code and a frame to
 * DecodeRig::Decode, then compares what changed with a table of expected texts. Blanking or
 * resetting must come before each decode, because one rig serves a whole table and would otherwise
 * carry the previous row's result over. Complete replies are covered first, then the raw values
 * with their dependence on the chosen input type, and finally replies that are cut short.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "tests/app/DecodeRig.h"

using namespace velq;
using namespace velq::test;

namespace {

// A space instead of an empty text, so a decoding that wrongly clears a box is also reported as a
// write.
const QString kBlank = QStringLiteral(" ");

// Fills every text box with a blank, as the read buttons leave theirs, so a
// test can see exactly which boxes a reply wrote.
void BlankAllBoxes(DecodeRig& rig) {
    // MAV is not among these boxes, so tests that care about it set it to "---" themselves.
    for (QLineEdit* box : rig.TextBoxes())
        box->setText(kBlank);
}

// The boxes whose text is no longer the blank, as "name=text".
std::vector<std::string> WrittenBoxes(const DecodeRig& rig) {
    // Entries keep the order of BoxTexts, and comparing the whole vector catches both a missing
    // write and an extra one.
    std::vector<std::string> written;
    for (const auto& [name, text] : rig.BoxTexts())
        if (text != kBlank)
            written.push_back(name.toStdString() + "=" + text.toStdString());
    return written;
}

// Each single-value read writes its own box and no other.
TEST(ReadingsView, ChannelAndTemperatureValuesWithErrorMark) {
    struct Target {
        std::int32_t code;
        const char* box;
    };
    // The codes are not consecutive: CH1 to CH4 use 2 to 5, CH5 to CH8 use 11 to 14, and CH9 to
    // CH12 use 16 to 19.
    const Target targets[] = {{2, "CH1"},   {3, "CH2"},   {4, "CH3"},    {5, "CH4"},  {11, "CH5"},
                              {12, "CH6"},  {13, "CH7"},  {14, "CH8"},   {16, "CH9"}, {17, "CH10"},
                              {18, "CH11"}, {19, "CH12"}, {8, "NtcTemp"}};
    struct Value {
        std::uint16_t word;
        const char* text;
    };
    // A word is a signed 16-bit count of tenths, shown without a trailing ".0": 0x007B is 123 and
    // gives "12.3", 0xFFFB is -5 and gives "-0.5", 0x03E8 is 1000 and gives "100". Only the exact
    // word 0xF800 turns into the error text; its neighbour 0xF801 is -2047 and still reads
    // "-204.7".
    const Value values[] = {{0x007B, "12.3"},   {0xF800, "错误"},    {0xFFFB, "-0.5"},
                            {0x03E8, "100"},    {0x8000, "-3276.8"}, {0x0000, "0"},
                            {0x7FFF, "3276.7"}, {0xF801, "-204.7"}};
    DecodeRig rig;
    // Every target meets every value, so 13 codes by 8 words make 104 decodes, and the error mark
    // is proven for each box separately.
    for (const auto& t : targets) {
        for (const auto& v : values) {
            BlankAllBoxes(rig);
            rig.Decode(t.code, WordReply(v.word));
            EXPECT_EQ(WrittenBoxes(rig),
                      std::vector<std::string>{std::string(t.box) + "=" + v.text})
                << "code " << t.code << " word " << v.word;
        }
    }
}

TEST(ReadingsView, ReadAllFillsTwelveBoxesInOrder) {
    DecodeRig rig;
    BlankAllBoxes(rig);
    const std::uint16_t words[12] = {0x007B, 0xF800, 0xFFFB, 0x03E8, 0x8000, 0x0000,
                                     0x0001, 0x7FFF, 0xFFFF, 0x000A, 0xF7FF, 0x0064};
    const char* texts[12] = {"12.3", "错误",   "-0.5", "100", "-3276.8", "0",
                             "0.1",  "3276.7", "-0.1", "1",   "-204.9",  "10"};
    // The third byte is the data length: twelve words of two bytes make 24.
    Bytes frame{0x01, 0x03, 24};
    for (const std::uint16_t w : words) {
        // High byte first, so 0x007B goes out as 0x00, 0x7B.
        frame.push_back(static_cast<std::uint8_t>(w >> 8));
        frame.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    std::vector<QString> order;
    // Connected only after the blanking, which would otherwise be recorded too. QLineEdit emits
    // textChanged only when the text really differs, and no expected text equals the blank, so
    // each box must report its write.
    for (int k = 1; k <= 12; ++k) {
        QLineEdit* box = rig.Box(("CH" + std::to_string(k)).c_str());
        QObject::connect(box, &QLineEdit::textChanged, box,
                         [&order, box] { order.push_back(box->objectName()); });
    }
    rig.Decode(6, WithCrc(frame));
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(rig.Box(("CH" + std::to_string(k + 1)).c_str())->text(),
                  QString::fromUtf8(texts[k]))
            << "CH" << k + 1;
    // Exactly twelve changes means no box was cleared or written twice on the way. The fatal
    // assert also keeps the indexing below within the vector.
    ASSERT_EQ(order.size(), 12u);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(order[k], QStringLiteral("CH%1").arg(k + 1));
}

// The unsigned words, the whole calibration and the limits in tenths.
TEST(ReadingsView, WordsCalibrationAndLimits) {
    struct Case {
        std::int32_t code;
        std::uint16_t word;
        const char* box;
        const char* text;
    };
    // Three readings of the same kind of word. Codes 9 and 15 are unsigned, so 0xFFFF is 65535;
    // code 31 is signed and whole, so 0xFFF4 is -12; codes 54 and 55 are signed tenths, so 0x00C8
    // is 200 and gives "20". Here 0xF800 is an ordinary number, -2048 or "-204.8", and not the
    // error mark of the channels.
    const Case cases[] = {
        {9, 0xFFFF, "fhGPRSaddr", "65535"},      {9, 0x012C, "fhGPRSaddr", "300"},
        {9, 0x0001, "fhGPRSaddr", "1"},          {15, 0xFFFF, "random_ID", "65535"},
        {15, 0x8000, "random_ID", "32768"},      {31, 0xFFF4, "just1", "-12"},
        {31, 0xF800, "just1", "-2048"},          {31, 0x000D, "just1", "13"},
        {54, 0xF800, "Conversion_H", "-204.8"},  {55, 0xF800, "Conversion_L", "-204.8"},
        {54, 0x00C8, "Conversion_H", "20"},      {55, 0xFF88, "Conversion_L", "-12"},
        {54, 0x8000, "Conversion_H", "-3276.8"},
    };
    DecodeRig rig;
    for (const auto& c : cases) {
        BlankAllBoxes(rig);
        rig.Decode(c.code, WordReply(c.word));
        EXPECT_EQ(WrittenBoxes(rig), std::vector<std::string>{std::string(c.box) + "=" + c.text})
            << "code " << c.code << " word " << c.word;
    }
}

// Lists start at index 1 here, so "left as it was" differs from "cleared".
TEST(ReadingsView, ListEntriesAndCodedEntries) {
    struct Case {
        std::int32_t code;
        std::uint16_t word;
        const char* list;
        int index;
        const char* text;  // the entry shown, when one is selected
    };
    // A word without an entry is handled differently per code: 10, 50 and 51 keep the selection,
    // 20 falls back to the first entry, and 21 clears the selection. Codes 20 and 21 map the word
    // to an entry instead of using it as an index: 0x0017 selects entry 9.
    const Case cases[] = {
        {10, 0x0005, "bt", 5, "9600"},
        {10, 0x0008, "bt", 5, "9600"},  // 43000 is never kept
        {10, 0x000B, "bt", 11, "115200"},
        {10, 0x0000, "bt", 0, "300"},
        {10, 0x000C, "bt", 1, "600"},  // no such entry: unchanged
        {10, 0x0100, "bt", 0, "300"},  // byte 3 is not the index
        {50, 0x0002, "usart_stop", 2, "2.0"},
        {50, 0x0003, "usart_stop", 1, "1.5"},
        {51, 0x0002, "usart_PS", 2, "EVEN"},
        {51, 0x00FF, "usart_PS", 1, "ODD"},
        {56, 0x0000, "CV_EN", 0, "关闭"},
        {56, 0x0003, "CV_EN", 1, "低速"},
        {57, 0x0000, "Sensor_EN", 0, "关闭"},
        {57, 0x0002, "Sensor_EN", 1, "开启"},
        {20, 0x0017, "Array_type", 9, "N"},
        {20, 0x0000, "Array_type", 0, "PT100"},
        {20, 0x0018, "Array_type", 0, "PT100"},  // unknown sensor code: first entry
        {20, 0x0110, "Array_type", 2, "K"},
        {21, 0x002C, "Analog_type1", 1, "1~5V"},
        {21, 0x0042, "Analog_type1", 5, "4~20mA"},
        {21, 0x002A, "Analog_type1", 0, "0~5V"},
        {21, 0x0041, "Analog_type1", -1, ""},  // unknown input type code: nothing selected
    };
    DecodeRig rig;
    for (const auto& c : cases) {
        QComboBox* list = rig.List(c.list);
        // Fatal, because the pointer is dereferenced right below.
        ASSERT_NE(list, nullptr) << c.list;
        // Set again for each row, since the row before may have moved the same list.
        list->setCurrentIndex(1);
        rig.Decode(c.code, WordReply(c.word));
        EXPECT_EQ(list->currentIndex(), c.index) << c.list << " word " << c.word;
        EXPECT_EQ(list->currentText(), QString::fromUtf8(c.text)) << c.list << " word " << c.word;
    }
}

TEST(ReadingsView, CodesWithoutADecodingWriteNothing) {
    DecodeRig rig;
    // Negative codes and 255 are included so that values outside the known codes are also shown to
    // be ignored.
    for (const std::int32_t code : {0, 1, 22, 30, 32, 52, 53, 58, 59, 63, 255, -1, -2}) {
        BlankAllBoxes(rig);
        rig.ui.MAV->setText(QStringLiteral("---"));
        rig.Decode(code, WordReply(0x1234));
        EXPECT_TRUE(WrittenBoxes(rig).empty()) << code;
        EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("---")) << code;
    }
    // The reads of other registers never reach the raw boxes or MAV.
    for (const std::int32_t code : {2, 6, 8, 9, 31, 54}) {
        BlankAllBoxes(rig);
        rig.ui.MAV->setText(QStringLiteral("---"));
        rig.Decode(code, WordReply(0x1234));
        EXPECT_EQ(rig.ui.CH_data16Bit->text(), QStringLiteral(" ")) << code;
        EXPECT_EQ(rig.ui.CH_data16BitX2->text(), QStringLiteral(" ")) << code;
        EXPECT_EQ(rig.ui.CH_data16BitKestra->text(), QStringLiteral(" ")) << code;
        EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("---")) << code;
    }
    // Checked once at the end, so it covers both loops: no decode above may have logged anything,
    // such as a message box.
    EXPECT_TRUE(rig.log.empty());
}

struct RawCase {
    std::int32_t code;
    std::uint16_t word;
    // -1 stands for no selection.
    int type;  // index chosen in Analog_type1
    const char* box;
    const char* text;
    // "---" is the text set before the decode, so it means MAV must stay untouched.
    const char* mav;
};

TEST(ReadingsView, RawValuesShowBoxThenMav) {
    // Codes 60 and 61 take the word as unsigned over the full range: with code 61 and type 0, 5 *
    // 32767 / 65535 is 2.49996 and shows "2.500V". Code 62 takes it as signed, so 0xFF38 is -200.
    // Only code 62 has special words, and they depend on the type: 0x7FFF gives one text for types
    // 1 and 3, another for type 5, and a plain number for type 0. A result that rounds to zero
    // carries no minus sign, as with -1 for type 0.
    const RawCase cases[] = {
        {60, 0xFFFF, 0, "CH_data16Bit", "65535", "5.000V"},
        {60, 0x7FFF, 0, "CH_data16Bit", "32767", "0.000V"},
        {60, 0x0000, 0, "CH_data16Bit", "0", "-5.000V"},
        {60, 0x8000, 4, "CH_data16Bit", "32768", "0.001mA"},
        {60, 0x0000, 5, "CH_data16Bit", "0", "4.000mA"},
        {60, 0xFFFF, 5, "CH_data16Bit", "65535", "20.000mA"},
        {60, 0x7FFF, 1, "CH_data16Bit", "32767", "3.000V"},
        {61, 0x7FFF, 0, "CH_data16BitX2", "32767", "2.500V"},
        {61, 0xFFFF, 2, "CH_data16BitX2", "65535", "10.000V"},
        {61, 0x7FFF, 5, "CH_data16BitX2", "32767", "12.000mA"},
        {61, 0x7FF0, 3, "CH_data16BitX2", "32752", "5.998V"},
        {62, 0x4E20, 5, "CH_data16BitKestra", "20000", "20.000mA"},
        {62, 0xFF38, 2, "CH_data16BitKestra", "-200", "-0.200V"},
        {62, 0xFF38, 3, "CH_data16BitKestra", "-200", "1.840V"},
        {62, 0x7FF0, 1, "CH_data16BitKestra", "32752", "开路"},
        {62, 0x7FF0, 3, "CH_data16BitKestra", "32752", "开路"},
        {62, 0x7FF0, 5, "CH_data16BitKestra", "32752", "开路"},
        {62, 0x7FFF, 1, "CH_data16BitKestra", "32767", "超限"},
        {62, 0x7FFF, 3, "CH_data16BitKestra", "32767", "超限"},
        {62, 0x7FFF, 5, "CH_data16BitKestra", "32767", "短路"},
        {62, 0x7FFF, 0, "CH_data16BitKestra", "32767", "3.277V"},
        {62, 0xFFFF, 0, "CH_data16BitKestra", "-1", "0.000V"},
        {62, 0x0005, 0, "CH_data16BitKestra", "5", "0.000V"},
        {62, 0x8000, 4, "CH_data16BitKestra", "-32768", "-32.768mA"},
        // No input type chosen: the raw value alone.
        {60, 0x1234, -1, "CH_data16Bit", "4660", "---"},
        {62, 0x7FF0, -1, "CH_data16BitKestra", "32752", "---"},
    };
    DecodeRig rig;
    for (const auto& c : cases) {
        BlankAllBoxes(rig);
        rig.ui.MAV->setText(QStringLiteral("---"));
        // Must precede the decode, which picks the scale and unit from this list.
        rig.ui.Analog_type1->setCurrentIndex(c.type);
        // What MAV showed at the moment the box was written.
        std::vector<QString> mavAtBox;
        QLineEdit* box = rig.Box(c.box);
        auto boxConn = QObject::connect(box, &QLineEdit::textChanged, box,
                                        [&] { mavAtBox.push_back(rig.ui.MAV->text()); });
        rig.Decode(c.code, WordReply(c.word, c.code == 61 ? 0x04 : 0x03));
        // The lambda refers to mavAtBox, which dies with this iteration. Left connected, it would
        // run again on the next BlankAllBoxes and write to a destroyed vector.
        QObject::disconnect(boxConn);
        EXPECT_EQ(WrittenBoxes(rig), std::vector<std::string>{std::string(c.box) + "=" + c.text})
            << "code " << c.code << " word " << c.word;
        EXPECT_EQ(rig.ui.MAV->text(), QString::fromUtf8(c.mav))
            << "code " << c.code << " word " << c.word << " type " << c.type;
        // A single "---" proves two things: the box changed just once, and it did so before MAV
        // was updated.
        EXPECT_EQ(mavAtBox, std::vector<QString>{QStringLiteral("---")});
    }
}

// The type counts as it stands when the reply is decoded; choosing another
// one later changes nothing.
TEST(ReadingsView, RawValueReadsTheTypeAtDecodeTime) {
    DecodeRig rig;
    rig.ui.MAV->setText(QStringLiteral("---"));
    rig.ui.Analog_type1->setCurrentIndex(2);
    rig.Decode(62, WordReply(0xFF38));
    EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("-0.200V"));
    // No decode follows this change, so MAV must keep the text made with type 2. The same word
    // decoded again then gives "1.840V", which shows that the new type is picked up.
    rig.ui.Analog_type1->setCurrentIndex(3);
    EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("-0.200V"));
    rig.Decode(62, WordReply(0xFF38));
    EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("1.840V"));

    // Text typed over the chosen entry means no type is chosen.
    rig.ui.MAV->setText(QStringLiteral("---"));
    rig.ui.Analog_type1->setCurrentIndex(2);
    // Changes only the shown text while the current index stays at 2, so the index alone is not
    // enough to tell whether a type is chosen.
    rig.ui.Analog_type1->setEditText(QStringLiteral("0~10"));
    rig.Decode(62, WordReply(0xFF38));
    EXPECT_EQ(rig.ui.CH_data16BitKestra->text(), QStringLiteral("-200"));
    EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("---"));
}

TEST(ReadingsView, ResetConfirmationOnlyForTheEchoedKey) {
    DecodeRig rig;
    // Builds the reply to a single register write: address, function 0x06, register 0x0109, then
    // the value with its high byte first.
    const auto echo = [](std::uint16_t value) {
        return WithCrc({0x01, 0x06, 0x01, 0x09, static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value & 0xFF)});
    };
    rig.Decode(7, echo(kResetKey));
    // Fatal, because the lines below read the first recorded box.
    ASSERT_EQ(rig.log, std::vector<QString>{QStringLiteral("box 复位成功")});
    EXPECT_EQ(rig.boxes[0].title, QString());  // the application's title
    EXPECT_EQ(rig.boxes[0].icon, MsgIcon::None);

    rig.log.clear();
    // The first two flip one bit in the high and in the low byte, so both bytes must match.
    // WordReply carries the right key in a read reply, and the last frame ends after the key's
    // high byte. The log is not cleared in between, so the one check after the loop covers all
    // five.
    for (const Bytes& other :
         {echo(kResetKey ^ 0x0100), echo(kResetKey ^ 0x0001), echo(0), WordReply(kResetKey),
          WithCrc({0x01, 0x06, 0x01, 0x09, kResetKey >> 8})})
        rig.Decode(7, other);
    EXPECT_TRUE(rig.log.empty());
}

// Replies that stop short: a field keeps what the read button left, even when
// an earlier reply left a value behind to reuse.
TEST(ReadingsView, ShortRepliesLeaveTheirFieldsAlone) {
    struct Case {
        std::int32_t code;
        Bytes frame;  // without its CRC
        std::vector<std::string> written;
    };
    // WithCrc adds its bytes right after the cut, where the missing data would have been. For a
    // frame that ends after the length byte, taking the value by position would read the CRC as
    // data, and the box would no longer be blank.
    const Case cases[] = {
        {2, {0x01, 0x03, 0x02, 0x00}, {}},
        {2, {0x01, 0x03, 0x02}, {}},
        {2, {0x01}, {}},
        {8, {0x01, 0x03, 0x02, 0xF8}, {}},
        // Twelve values or none: two, or a count of 24 over one, is no answer.
        {6, {0x01, 0x03, 0x04, 0x00, 0x7B, 0xFF, 0xFB}, {}},
        {6, {0x01, 0x03, 0x18, 0x00, 0x7B, 0x00}, {}},
        {6, {0x01, 0x03, 0x02}, {}},
        {9, {0x01, 0x03, 0x02, 0xFF}, {}},
        {15, {0x01, 0x03}, {}},
        {31, {0x01, 0x03, 0x02, 0xFF}, {}},
        {54, {0x01, 0x03, 0x02}, {}},
        {60, {0x01, 0x03, 0x02, 0x12}, {}},
        {60, {0x01, 0x03}, {}},
        {61, {0x01, 0x04, 0x02}, {}},
        {62, {0x01, 0x03, 0x02, 0x4E}, {}},
        {62, {0x01, 0x03, 0x02}, {}},
    };
    DecodeRig rig;
    // A type must be chosen, or MAV would stay at "---" for that reason alone and the check below
    // would prove nothing.
    rig.ui.Analog_type1->setCurrentIndex(5);
    for (const auto& c : cases) {
        // A full reply first, so there is a stale value to misuse.
        rig.Decode(2, WordReply(0x0457));
        // Rows for 60 to 62 get their full reply under their own code, the others under 60, so a
        // raw value has been decoded before each short frame.
        const std::int32_t raw = c.code >= 60 ? c.code : 60;
        rig.Decode(raw, WordReply(0xFFFF, raw == 61 ? 0x04 : 0x03));
        // Comes after the full replies, whose own writes would otherwise be counted against the
        // short one.
        BlankAllBoxes(rig);
        rig.ui.MAV->setText(QStringLiteral("---"));
        rig.Decode(c.code, WithCrc(c.frame));
        EXPECT_EQ(WrittenBoxes(rig), c.written)
            << "code " << c.code << " " << GetHEXString(c.frame);
        EXPECT_EQ(rig.ui.MAV->text(), QStringLiteral("---")) << "code " << c.code;
    }
}

TEST(ReadingsView, ShortListRepliesLeaveTheListAlone) {
    DecodeRig rig;
    for (const std::int32_t code : {10, 20, 21, 50, 51, 56, 57}) {
        for (const Bytes& frame : {Bytes{0x01, 0x03, 0x02, 0x00}, Bytes{0x01, 0x03, 0x02}}) {
            // With nothing selected anywhere, any selection made by the short frame shows up, even
            // of entry 0. All lists are checked, so the test needs no table of which code belongs
            // to which list.
            for (QComboBox* list : rig.window.findChildren<QComboBox*>())
                list->setCurrentIndex(-1);
            rig.Decode(code, WithCrc(frame));
            for (QComboBox* list : rig.window.findChildren<QComboBox*>())
                EXPECT_EQ(list->currentIndex(), -1)
                    << "code " << code << " " << list->objectName().toStdString();
        }
    }
}

}  // namespace
