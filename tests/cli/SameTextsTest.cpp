// The command line and the window show one reply with the same texts.
#include <gtest/gtest.h>

#include "cli/CliText.h"
#include "tests/app/DecodeRig.h"

namespace velq::test {
namespace {

// Lays out a reply as station 0x01, function 0x03, a byte count, then each value high byte first,
// with WithCrc closing the frame. The count is a single byte, so it holds for up to 127 values;
// the twelve used here give 24.
Bytes AllChannelsReply(const std::vector<std::uint16_t>& values) {
    Bytes frame{0x01, 0x03, static_cast<std::uint8_t>(2 * values.size())};
    for (std::uint16_t v : values) {
        frame.push_back(static_cast<std::uint8_t>(v >> 8));
        frame.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return WithCrc(frame);
}

TEST(SameTexts, ChannelValuesAsTheWindowShowsThem) {
    // 0xF800 sits between its neighbours 0xF7FF and 0xF801, and 0x7FFF and 0x8000 are the ends of
    // the signed range.
    const std::vector<std::uint16_t> values = {0x007B, 0xF800, 0xFFFB, 0x03E8, 0x8000, 0x0000,
                                               0x7FFF, 0xF7FF, 0x0001, 0xFFFF, 0x0064, 0xF801};
    DecodeRig rig;
    rig.Decode(6, AllChannelsReply(values));
    const QStringList cli = cli::ChannelTexts(values);
    // Stops the test here on a wrong size, since the loop indexes up to cli[11].
    ASSERT_EQ(cli.size(), 12);
    for (int ch = 0; ch < 12; ++ch) {
        const QString box = QStringLiteral("CH%1").arg(ch + 1);
        EXPECT_EQ(cli[ch], rig.Box(box.toLatin1().constData())->text()) << box.toStdString();
    }
    // Agreement alone would also pass if both sides were wrong alike, so the text for 0xF800 is
    // pinned.
    EXPECT_EQ(cli[1], QString::fromUtf8("错误"));
}

TEST(SameTexts, RawValuesAsTheWindowShowsThem) {
    struct Row {
        std::int32_t code;
        RawLayout layout;
        const char* box;
    };
    const Row layouts[] = {{60, RawLayout::Protocol1, "CH_data16Bit"},
                           {61, RawLayout::Protocol2, "CH_data16BitX2"},
                           {62, RawLayout::Kestra, "CH_data16BitKestra"}};
    DecodeRig rig;
    for (const Row& l : layouts)
        for (std::uint16_t word : {0x0000, 0x4E20, 0x7FF0, 0x7FFF, 0xFF38, 0xFFFF})
            for (int type = 0; type < 6; ++type) {
                // Reset each round, so a decode that leaves the box alone cannot pass on the
                // previous round's text.
                rig.ui.MAV->setText(QStringLiteral("---"));
                rig.ui.Analog_type1->setCurrentIndex(type);
                rig.Decode(l.code, WordReply(word, l.code == 61 ? 0x04 : 0x03));
                const cli::RawTexts t = cli::RawValueTexts(l.layout, word, type);
                EXPECT_EQ(t.raw, rig.Box(l.box)->text()) << l.box << " " << word;
                EXPECT_EQ(QString::fromStdString(t.reading.text), rig.ui.MAV->text())
                    << l.box << " " << word << " type " << type;
            }
}

}  // namespace
}  // namespace velq::test
