/*
 * Checks that coloured text and lines stay readable on light and dark themes, first on the
 * contrast functions alone, then on the main window, the trend chart and the splash screen. The
 * widget tests set the application-wide palette, let the events be delivered where a window is
 * already running, and measure the resulting colours with ContrastRatio. Because that palette is
 * shared by every test in the process, the fixture saves it on construction and puts it back in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>

#include "app/CaptionColours.h"
#include "app/MainMenu.h"
#include "app/TrendWindow.h"
#include "app/frmSplash.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

const QColor kBlue(0, 0, 255);

// Fixed values that do not depend on the desktop, so a test can set this palette and later build
// an equal one to compare against.
QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
    p.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Mid, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
    return p;
}

TEST(ContrastTest, RatiosAsTheGuidelinesCountThem) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: white on black gives
    // 1.05 / 0.05 = 21, and a colour on itself gives 1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(ContrastRatio(kBlue, kBlue), 1.0, 0.001);
    // The blue captions on a dark theme's window.
    EXPECT_NEAR(ContrastRatio(kBlue, QColor(0x22, 0x20, 0x20)), 1.9, 0.05);
    EXPECT_GT(ContrastRatio(kBlue, QColor(0xef, 0xef, 0xef)), 7.0);
    // Already readable: unchanged; otherwise just readable, in the same hue.
    EXPECT_EQ(ReadableOn(kBlue, Qt::white), kBlue);
    for (const QColor& background :
         {QColor(0x22, 0x20, 0x20), QColor(Qt::black), QColor(0x35, 0x35, 0x35)}) {
        // The result has to land from 4.5 up to just under 5.0, so both too little and too much
        // lightening fail. Blue stays at 255 while red remains below it, which rules out simply
        // answering white.
        const QColor lighter = ReadableOn(kBlue, background);
        EXPECT_GE(ContrastRatio(lighter, background), 4.5) << background.name().toStdString();
        EXPECT_LT(ContrastRatio(lighter, background), 5.0) << background.name().toStdString();
        EXPECT_EQ(lighter.blue(), 255);
        EXPECT_LT(lighter.red(), lighter.blue());
    }
    // Black on a dark window becomes light.
    EXPECT_GE(
        ContrastRatio(ReadableOn(Qt::black, QColor(0x22, 0x20, 0x20)), QColor(0x22, 0x20, 0x20)),
        4.5);
}

class PaletteTest : public ::testing::Test {
  protected:
    // Runs even when a test stops at a failed ASSERT, so a dark palette never leaks into the next
    // test.
    void TearDown() override { QApplication::setPalette(m_light); }
    // The nine widgets whose captions are blue. They exist only after f.Load().
    std::vector<QWidget*> BlueCaptions() {
        Ui::frmMain& u = f.ui();
        return {u.Label5,  u.Frame10, u.Frame2,  u.Frame14, u.Frame4,
                u.Frame17, u.Frame9,  u.Frame19, u.Frame12};
    }
    // Each caption against the window colour it is drawn on.
    void ExpectCaptions(bool dark) {
        for (QWidget* w : BlueCaptions()) {
            const QColor caption = w->palette().color(QPalette::WindowText);
            // The background is read from the parent, since the caption's own palette is the one
            // that gets recoloured.
            const QColor under = w->parentWidget()->palette().color(QPalette::Window);
            SCOPED_TRACE(w->objectName().toStdString());
            if (dark) {
                EXPECT_GE(ContrastRatio(caption, under), 4.5) << caption.name().toStdString();
                // Lightening raises red and green only, so a full blue channel shows the hue was
                // kept.
                EXPECT_EQ(caption.blue(), 255);
            } else {
                // On a light window the blue must come back exactly, not as a lightened shade left
                // from the dark theme.
                EXPECT_EQ(caption, kBlue);
                EXPECT_GE(ContrastRatio(caption, under), 4.5);
            }
        }
        // What the captions hold keeps the palette's own colours.
        EXPECT_EQ(f.ui().Command41->palette().color(QPalette::ButtonText),
                  QApplication::palette().color(QPalette::ButtonText));
        EXPECT_EQ(f.ui().Frame1->palette().color(QPalette::WindowText),
                  QApplication::palette().color(QPalette::WindowText));
    }
    // Initialised when the fixture is built, before the test body can change the palette.
    QPalette m_light = QApplication::palette();
    WindowFixture f;
};

TEST_F(PaletteTest, BlueCaptionsReadOnLightAndDarkWindows) {
    // Set before Load, so this first check covers the colours chosen while the window is built;
    // the later ones cover a change at run time.
    QApplication::setPalette(DarkPalette());
    f.Load();
    ExpectCaptions(true);
    // The desktop's theme changes while the window runs, and back.
    QApplication::setPalette(m_light);
    // Lets the running window handle any palette change events still queued before its colours are
    // read.
    QApplication::processEvents();
    ExpectCaptions(false);
    QApplication::setPalette(DarkPalette());
    QApplication::processEvents();
    ExpectCaptions(true);
}

TEST_F(PaletteTest, TrendFollowsThePalette) {
    QApplication::setPalette(DarkPalette());
    f.Load();
    f.window->Menu().TrendAction()->trigger();
    TrendWindow* trend = f.window->Menu().Trend();
    ASSERT_NE(trend, nullptr);
    QApplication::processEvents();
    // Run once for each palette on the same open window, so the second run also proves that
    // nothing keeps a dark colour. The limits differ by use: 1.5 is enough for faint grid lines,
    // while channel lines need 3.0.
    const auto check = [&](const QPalette& p) {
        QChart* chart = &trend->Chart();
        EXPECT_EQ(chart->backgroundBrush().color(), p.color(QPalette::Base));
        for (QAbstractAxis* axis : chart->axes()) {
            EXPECT_EQ(axis->labelsBrush().color(), p.color(QPalette::Text));
            EXPECT_EQ(axis->titleBrush().color(), p.color(QPalette::Text));
            EXPECT_GE(ContrastRatio(axis->gridLineColor(), p.color(QPalette::Base)), 1.5);
        }
        EXPECT_EQ(chart->legend()->labelColor(), p.color(QPalette::Text));
        // Every channel's line stands out from the plot (CH6 and CH11 are
        // the dark ones), and keeps its own colour where it already did.
        for (int ch = 0; ch < kChannelCount; ++ch)
            EXPECT_GE(ContrastRatio(trend->Series(ch)->color(), p.color(QPalette::Base)), 3.0)
                << "CH" << ch + 1 << " " << trend->Series(ch)->color().name().toStdString();
        // What is drawn: the middle of the plot is the palette's base colour.
        const QImage image = trend->View().grab().toImage();
        // The centre goes from chart to scene to view coordinates, then is multiplied by the pixel
        // ratio because the grabbed image is in device pixels: at ratio 2, view point (100, 50) is
        // pixel (200, 100).
        const QPointF centre = chart->mapToScene(chart->plotArea().center());
        const QColor drawn =
            image.pixelColor(trend->View().mapFromScene(centre) * image.devicePixelRatio());
        // The tolerance allows for small differences in drawing. The dark base 0x18 has lightness
        // 24, so 9 to 39 passes, while a plot left white at 255 fails.
        EXPECT_LT(std::abs(drawn.lightness() - p.color(QPalette::Base).lightness()), 16)
            << drawn.name().toStdString();
    };
    check(DarkPalette());
    QApplication::setPalette(m_light);
    QApplication::processEvents();
    check(m_light);
}

TEST_F(PaletteTest, SplashLinkReadsOnADarkFrame) {
    QApplication::setPalette(DarkPalette());
    // The splash is built on its own from the fixture's services, with an empty callback and no
    // main window loaded.
    frmSplash splash(f.services, [] {});
    QLabel& link = splash.labURL();
    const QColor frame = splash.frame1().palette().color(QPalette::Window);
    QMouseEvent over(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once, so the hover colour can be read on the next line without
    // processing events.
    QApplication::sendEvent(&link, &over);
    EXPECT_GE(ContrastRatio(link.palette().color(QPalette::WindowText), frame), 4.5);
    // A move over the frame, away from the link, brings the link to its resting state. Both states
    // have to be readable on the same frame colour.
    QMouseEvent away(QEvent::MouseMove, QPointF(700, 5), QPointF(700, 5), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&splash.frame1(), &away);
    EXPECT_GE(ContrastRatio(link.palette().color(QPalette::WindowText), frame), 4.5);
}

}  // namespace
}  // namespace velq
