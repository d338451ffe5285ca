// What the window shows at its fixed geometry: every list's longest entry,
// every text box's longest value, and the frames' borders clear of the
// controls they hold.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "tests/support/TextRoom.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

class RenderingTest : public ::testing::Test {
  protected:
    void SetUp() override { f.Load({3, 12, 100}); }
    WindowFixture f;
};

TEST_F(RenderingTest, EveryListShowsItsLongestEntryWhole) {
    const QList<QComboBox*> lists = f.window->findChildren<QComboBox*>();
    ASSERT_EQ(lists.size(), 12);
    for (const QComboBox* box : lists) {
        QString longest = box->isEditable() ? box->currentText() : QString();
        for (int i = 0; i < box->count(); ++i)
            if (box->fontMetrics().horizontalAdvance(box->itemText(i)) >
                box->fontMetrics().horizontalAdvance(longest))
                longest = box->itemText(i);
        const int need = box->fontMetrics().horizontalAdvance(longest);
        EXPECT_LE(need, TextRoom(*box))
            << box->objectName().toStdString() << ": \"" << longest.toStdString() << "\"";
    }
}

TEST_F(RenderingTest, EveryTextBoxShowsItsLongestValueWhole) {
    // The longest text each box is given: a reading the decoder writes, or
    // the longest value the operator types for it.
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"Slaveaddr", "255"},
        {"just1", "-32768"},
        {"Conversion_H", "-3276.8"},
        {"Conversion_L", "-3276.8"},
        {"CH_data16Bit", "65535"},
        {"CH_data16BitX2", "65535"},
        {"CH_data16BitKestra", "-32768"},
        {"random_ID", "65535"},
        {"fhGPRSaddr", "65535"},
        {"NtcTemp", "-3276.8"},
    };
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& row : rows)
        all.emplace_back(row.name, row.text);
    for (int ch = 1; ch <= 12; ++ch)
        all.emplace_back("CH" + std::to_string(ch), "-3276.8");
    for (const auto& [name, text] : all) {
        const auto* edit = f.window->findChild<QLineEdit*>(QString::fromStdString(name));
        ASSERT_NE(edit, nullptr) << name;
        const int need = edit->fontMetrics().horizontalAdvance(QString::fromStdString(text));
        EXPECT_LE(need, TextRoom(*edit)) << name << ": \"" << text << "\"";
        // Tall enough for the line, too.
        EXPECT_LE(edit->fontMetrics().height(), edit->contentsRect().height()) << name;
    }
}

// The topmost row of a frame's own drawing (its controls left out) near its
// right edge, where the border comes down: the border's top, or the caption
// where a long one reaches that far.
int BorderTop(QGroupBox& frame) {
    QImage image(frame.size(), QImage::Format_RGB32);
    frame.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const QRgb background = image.pixel(image.width() / 2, image.height() / 2);
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 6; x < image.width() - 2; ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 24)
                return y;
    return image.height();
}

TEST_F(RenderingTest, FrameBordersClearTheirFirstRow) {
    int frames = 0;
    for (QGroupBox* frame : f.window->findChildren<QGroupBox*>()) {
        if (!frame->isVisible())
            continue;
        ++frames;
        // Controls on the frame's top edge ("set all CH") sit on the caption line by design.
        int firstRow = frame->height();
        for (const QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible() && child->y() > 0)
                firstRow = std::min(firstRow, child->y());
        EXPECT_LT(BorderTop(*frame), firstRow)
            << frame->objectName().toStdString() << " \"" << frame->title().toStdString() << "\"";
    }
    EXPECT_EQ(frames, 16);
}

}  // namespace
}  // namespace velq
