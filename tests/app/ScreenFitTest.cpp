// Runs once per screen (see tests/app/CMakeLists.txt): 1366 x 768 and
// 1920 x 1080, each at a scale of 1, 1.5 and 2, so the available area goes
// down to 683 x 384 logical pixels.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "app/AppServices.h"
#include "app/ConfigTransfer.h"
#include "app/MainMenu.h"
#include "app/ScreenFit.h"
#include "app/StatisticsWindow.h"
#include "app/StatusBar.h"
#include "app/TrendWindow.h"
#include "app/frmSplash.h"
#include "device/ModuleConfig.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

// Asked anew at each call, in logical pixels and without the strips the desktop reserves, so it
// can be smaller than the screen.
QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The widget's own area without the window frame; child positions are relative to their parent, so
// they are mapped before being compared with the screen.
QRect GlobalRect(const QWidget& w) {
    return QRect(w.mapToGlobal(QPoint(0, 0)), w.size());
}

// One pass may not be enough: handling a resize or show can post further layout events, which the
// next pass takes.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Every button a window shows is on the screen.
void ExpectButtonsOnScreen(const QWidget& window) {
    const QRect area = Available();
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        // isVisibleTo asks whether the button would show if the window did, so it skips hidden
        // ones without depending on the window's own state.
        if (!b->isVisibleTo(&window))
            continue;
        EXPECT_TRUE(area.contains(GlobalRect(*b)))
            << window.objectName().toStdString() << ": " << b->text().toStdString() << " at "
            << GlobalRect(*b).x() << "," << GlobalRect(*b).y() << " outside " << area.width() << "x"
            << area.height();
    }
}

class ScreenFitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Load({3});
        Settle();
    }
    // Adds the bars to the fixed client area, and the frame around it. With bars of 44 pixels
    // together the height is 686 + 44 = 730 before the frame, too much for an available height of
    // 384. When this is false, scroll bars and a smaller window are allowed.
    bool WholeWindowFits() {
        frmMain& w = *f.window;
        const QSize whole(frmMain::kClientWidth,
                          w.MenuBar().height() + frmMain::kClientHeight + w.Status().height());
        const QMargins frame = FrameMargins(*f.window);
        return whole.width() + frame.left() + frame.right() <= Available().width() &&
               whole.height() + frame.top() + frame.bottom() <= Available().height();
    }
    WindowFixture f;
};

TEST_F(ScreenFitTest, EveryControlOfTheClientAreaCanBeReached) {
    frmMain& w = *f.window;
    const QRect area = Available();
    EXPECT_TRUE(area.contains(w.frameGeometry()))
        << w.frameGeometry().width() << "x" << w.frameGeometry().height() << " on " << area.width()
        << "x" << area.height();
    // The client area itself never changes.
    EXPECT_EQ(w.ClientArea().size(), QSize(668, 686));
    EXPECT_EQ(w.ClientArea().geometry().size(), QSize(668, 686));
    QScrollArea& scroll = w.ClientScroll();
    if (WholeWindowFits()) {
        EXPECT_EQ(w.size(), QSize(668, w.MenuBar().height() + 686 + w.Status().height()));
        EXPECT_FALSE(scroll.verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll.horizontalScrollBar()->isVisible());
    }
    // The status bar is always in view, right below the scrolled area.
    EXPECT_TRUE(area.contains(GlobalRect(w.Status())));

    std::vector<QWidget*> targets;
    for (QPushButton* b : w.ClientArea().findChildren<QPushButton*>())
        if (b->isVisibleTo(&w.ClientArea()))
            targets.push_back(b);
    targets.push_back(f.ui().txtMonitor);
    // Guards the loop below against passing on a nearly empty list.
    ASSERT_GE(targets.size(), 40u);
    const QRect viewport = GlobalRect(*scroll.viewport());
    // Once the viewport is known to be on the screen, a target inside it is on the screen too.
    // Scrolling moves the targets and not the viewport, so it is measured once.
    ASSERT_TRUE(area.contains(viewport));
    for (QWidget* target : targets) {
        scroll.ensureWidgetVisible(target, 0, 0);
        Settle();
        const QRect at = GlobalRect(*target);
        // Reached: scrolled into the view that is on the screen. Very small
        // views show a wide control in part only; its click point then.
        const bool whole = viewport.contains(at);
        // The centre counts only for a target larger than the viewport in one direction; a smaller
        // one cut off at the edge fails.
        const bool centre = viewport.contains(at.center());
        EXPECT_TRUE(whole ||
                    (centre && (at.width() > viewport.width() || at.height() > viewport.height())))
            << target->objectName().toStdString();
    }
}

TEST_F(ScreenFitTest, SplashFitsWithThePictureInProportion) {
    frmSplash splash(f.services, [] {});
    splash.show();
    Settle();
    const QRect area = Available();
    EXPECT_TRUE(area.contains(splash.frameGeometry()))
        << splash.frameGeometry().width() << "x" << splash.frameGeometry().height();
    const QRect picture = splash.PictureRect();
    // The tolerance leaves room for rounding to whole pixels: at a height of 300, one pixel of
    // width moves the ratio by 0.003.
    EXPECT_NEAR(double(picture.width()) / picture.height(), 800.0 / 641.0, 0.01);
    EXPECT_TRUE(splash.rect().contains(picture));
    // The frame with the product line and the address stays below the picture.
    EXPECT_GT(splash.frame1().geometry().top(), picture.bottom());
    EXPECT_LE(splash.frame1().geometry().bottom(), splash.height() + 1);
    if (area.width() >= 801 && area.height() >= 712) {
        EXPECT_EQ(splash.size(), QSize(801, 712));
        EXPECT_EQ(picture, QRect(0, 0, 800, 641));
    }
    splash.close();
}

// The dialogs run through the window's dialog seam are fitted first; shown
// here for real, each keeps all its buttons on the screen.
TEST_F(ScreenFitTest, DialogsKeepTheirButtonsOnScreen) {
    // Created before the port opens and held to the end of the test, so that the module is there
    // to answer when the menu actions read from it.
    auto module = std::make_unique<ScriptedModule>(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    QStringList seen;
    // Stands in for the modal run: the dialog is shown, measured and hidden, and Rejected is
    // returned as if the user had cancelled, so the call does not wait for a click.
    f.onDialog = [&](QDialog& dialog) {
        dialog.show();
        Settle();
        seen << dialog.windowTitle();
        EXPECT_TRUE(Available().contains(dialog.frameGeometry()))
            << dialog.windowTitle().toStdString() << " " << dialog.frameGeometry().width() << "x"
            << dialog.frameGeometry().height();
        ExpectButtonsOnScreen(dialog);
        dialog.hide();
        return int(QDialog::Rejected);
    };
    MainMenu& menu = f.window->Menu();
    menu.AboutAction()->trigger();
    menu.ContinuousReadAction()->trigger();

    // The changes a configuration file would make: a long list.
    ModuleConfig next;
    for (ChannelConfig& c : next.channels)
        c.upper = 555;
    next.baud = 6;
    const QString path = f.dir.filePath(QStringLiteral("many.json"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ConfigToJson(next));
    // The file has to be closed here, so that buffered bytes are on disk before the menu reads it.
    out.close();
    f.openFileAnswer = path;
    menu.LoadConfigAction()->trigger();
    // The load goes on in steps of simulated time. The loop ends when it is no longer running, or
    // after 20000 ms, so that a load that never ends cannot hang the test.
    for (int t = 0; t < 20000 && menu.Config().Running(); t += 10) {
        f.Advance(10);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(seen.size(), 3) << seen.join(QLatin1Char('|')).toStdString();

    menu.TrendAction()->trigger();
    Settle();
    ASSERT_NE(menu.Trend(), nullptr);
    EXPECT_TRUE(Available().contains(menu.Trend()->frameGeometry()))
        << menu.Trend()->frameGeometry().width() << "x" << menu.Trend()->frameGeometry().height();
    ExpectButtonsOnScreen(*menu.Trend());

    menu.StatisticsAction()->trigger();
    Settle();
    ASSERT_NE(menu.StatisticsView(), nullptr);
    EXPECT_TRUE(Available().contains(menu.StatisticsView()->frameGeometry()));
    ExpectButtonsOnScreen(*menu.StatisticsView());
}

// The file dialogs of 记录数据 and 载入模块配置 (Qt's own, not the desktop's)
// are sized to the screen like every other dialog.
TEST_F(ScreenFitTest, FileDialogsFitTheScreen) {
    AppServices& services = f.window->services();
    // The fixture's ready answers are taken out, so that the services fall back to real dialogs,
    // which then pass through onDialog.
    services.saveFileName = nullptr;
    services.openFileName = nullptr;
    QStringList seen;
    f.onDialog = [&](QDialog& dialog) {
        dialog.show();
        Settle();
        seen << dialog.objectName();
        EXPECT_TRUE(Available().contains(dialog.frameGeometry()))
            << dialog.windowTitle().toStdString() << " " << dialog.frameGeometry().width() << "x"
            << dialog.frameGeometry().height();
        ExpectButtonsOnScreen(dialog);
        dialog.hide();
        return int(QDialog::Rejected);
    };
    MainMenu& menu = f.window->Menu();
    menu.RecordAction()->trigger();
    auto module = std::make_unique<ScriptedModule>(f, 3);
    ASSERT_TRUE(f.OpenPort(3));
    f.ui().Slaveaddr->setText(QStringLiteral("1"));
    menu.LoadConfigAction()->trigger();
    // Also proves that the checks inside onDialog ran, once for the save dialog and once for the
    // open dialog.
    EXPECT_EQ(seen, QStringList({"SaveFileDialog", "OpenFileDialog"}))
        << seen.join(QLatin1Char('|')).toStdString();
}

TEST(BoundedSizeTest, TakesWhatFitsInsideTheFrame) {
    struct Case {
        const char* name;
        QSize wanted;
        QRect available;
        QMargins frame;
        QSize size;
    };
    // The frame is taken off the available size and the smaller value wins in each direction. In
    // the second row 512 - 30 - 1 leaves 481 for the height, while 911 - 2 = 909 is more than the
    // wanted 668. In the third 683 - 4 = 679 still holds 668, and only the height drops, to 357 -
    // 4 = 353.
    const Case cases[] = {
        {"fits", {668, 730}, {0, 0, 1920, 1040}, {1, 30, 1, 1}, {668, 730}},
        {"lower than wanted", {668, 730}, {0, 0, 911, 512}, {1, 30, 1, 1}, {668, 481}},
        {"narrower and lower", {668, 730}, {0, 27, 683, 357}, {2, 2, 2, 2}, {668, 353}},
        {"narrower than wanted", {900, 560}, {0, 0, 683, 384}, {0, 0, 0, 0}, {683, 384}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoundedSize(c.wanted, c.available, c.frame), c.size) << c.name;
}

}  // namespace
}  // namespace velq
