/*
 * Tests the splash in two settings and the link opener beside them. SplashTest drives a bare
 * splash on simulated time, 100 ms a tick, with a counter where the main window would be shown;
 * StartUpTest runs Main and looks for the real windows among the application's top-level widgets.
 * In both, the main window is due at tick 15 and the splash closes at tick 20, and the tests
 * change what happens around those two points: clicks, closes, activation or a message box. The
 * rule behind them is that the main window is shown once, whichever way the splash ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "app/ModOpenFile.h"
#include "app/Module1.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "serial/cComm.h"
#include "testing/FormBinding.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

void SendMouse(QWidget& target, QEvent::Type type, QPoint pos) {
    // Qt reports a move with no button, and on a release the button is named as the cause but is
    // no longer among those held down. sendEvent delivers at once, so the event can live on the
    // stack.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), QPointF(target.mapToGlobal(pos)), button,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &e);
}

void Click(QWidget& target, QPoint pos) {
    SendMouse(target, QEvent::MouseButtonPress, pos);
    SendMouse(target, QEvent::MouseButtonRelease, pos);
}

// The splash on its own, with a counter in place of the main window.
class SplashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The checks inside run at the moment of the callback: the pending mark is already cleared
        // and the splash is still up. The callback uses splash, so it must not be called before
        // the constructor has returned.
        splash = std::make_unique<frmSplash>(f.services, [this] {
            ++mainShown;
            EXPECT_FALSE(splash->MainPending());
            EXPECT_TRUE(splash->isVisible());
        });
        EXPECT_FALSE(splash->timer1().Enabled());
        splash->show();
    }
    // Runs n ticks of the splash timer (or lets n*100 ms pass when it is off).
    void Ticks(int n) { f.Advance(static_cast<std::uint32_t>(n) * 100); }

    WindowFixture f;
    // Declared after f and so destroyed before it, as the splash was given f.services.
    std::unique_ptr<frmSplash> splash;
    int mainShown = 0;
};

TEST_F(SplashTest, LoadSetsTheCaptionsAndTheLink) {
    EXPECT_EQ(splash->size(), QSize(801, 712));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash->label1().text(), QStringLiteral("VELQ 变送模块调试软件 Vantrel V1.0"));
    EXPECT_EQ(splash->frame1().title(), QStringLiteral("版权信息"));
    EXPECT_EQ(splash->frame1().geometry(), QRect(0, 642, 802, 67));
    EXPECT_EQ(splash->labURL().text(), f.services.system.MakerUrl);
    EXPECT_EQ(splash->labURL().pos(), QPoint(346, 36));
    EXPECT_TRUE(splash->labURL().alignment() & Qt::AlignRight);
    EXPECT_EQ(splash->timer1().Interval(), 100);
    const QPixmap picture = frmSplash::DrawPicture();
    EXPECT_EQ(picture.size(), QSize(800, 641));
}

TEST_F(SplashTest, MainWindowAtTick15SplashClosesAtTick20) {
    EXPECT_TRUE(splash->timer1().Enabled());  // the first activation is the show
    // Ticks 15 and 20 are 1500 ms and 2000 ms after the show. The steps stop one tick short of
    // each to catch an early call.
    Ticks(14);
    EXPECT_EQ(mainShown, 0);
    EXPECT_TRUE(splash->MainPending());
    Ticks(1);
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(splash->MainPending());
    Ticks(4);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->SplashTicks(), 19);
    Ticks(1);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer1().Enabled());
    EXPECT_EQ(splash->SplashTicks(), 0);
    Ticks(30);
    EXPECT_EQ(mainShown, 1);
}

// Skipping the splash before the main window is up must not lose the program.
TEST_F(SplashTest, ClickBeforeTick15ShowsMainWindowOnceThenCloses) {
    Ticks(5);
    Click(*splash, QPoint(400, 300));
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer1().Enabled());
    Ticks(30);
    EXPECT_EQ(mainShown, 1);
}

// A close from the window system (Alt+F4 on the splash) is no different.
TEST_F(SplashTest, CloseBeforeTick15ShowsMainWindowOnce) {
    Ticks(5);
    splash->close();
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer1().Enabled());
    Ticks(30);
    EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ClickAfterTick15ClosesEarlyWithoutShowingAgain) {
    // Between the two points: the main window was shown at 15, and the automatic close at 20 is
    // not yet reached.
    Ticks(17);
    Click(*splash, QPoint(10, 10));
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(splash->isVisible());
    Ticks(30);
    EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, ClicksOnTheFrameAndItsLabelsAreNotClicksOnTheWindow) {
    Ticks(3);
    Click(splash->frame1(), QPoint(600, 50));
    Click(splash->label1(), QPoint(5, 5));
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->timer1().Enabled());
    EXPECT_EQ(mainShown, 0);
}

TEST_F(SplashTest, LinkOpensTheAddressAndTheTimerGoesOn) {
    Ticks(3);
    Click(splash->labURL(), QPoint(2, 2));
    ASSERT_EQ(f.openedUrls.size(), 1u);
    EXPECT_EQ(f.openedUrls[0], QUrl(f.services.system.MakerUrl));
    EXPECT_TRUE(splash->isVisible());
    // 3 + 12 makes 15, so the main window comes on time only if the click on the link did not hold
    // up the timer.
    Ticks(12);
    EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, LinkTurnsBlueUnderThePointerAndBlackOnTheFrame) {
    QLabel& link = splash->labURL();
    const QColor normal = link.palette().color(QPalette::WindowText);
    SendMouse(splash->label1(), QEvent::MouseMove, QPoint(5, 5));
    EXPECT_EQ(link.palette().color(QPalette::WindowText), normal);
    SendMouse(link, QEvent::MouseMove, QPoint(3, 3));
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Leaving the link for a neighbouring label keeps it blue; the colour goes back when the frame
    // itself sees the pointer.
    SendMouse(splash->label1(), QEvent::MouseMove, QPoint(5, 5));
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    SendMouse(splash->frame1(), QEvent::MouseMove, QPoint(700, 50));
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

// Once the main window is up, activating the splash stops its timer: it
// stays beside the main window until its picture is clicked.
TEST_F(SplashTest, ActivationAfterTick15KeepsTheSplashOpen) {
    Ticks(16);
    QEvent activate(QEvent::WindowActivate);
    // The event is sent by hand, so the result does not depend on a window manager giving
    // activation.
    QApplication::sendEvent(splash.get(), &activate);
    EXPECT_FALSE(splash->timer1().Enabled());
    // Far past tick 20, where the splash would have closed with its timer running.
    Ticks(50);
    EXPECT_TRUE(splash->isVisible());
    Click(*splash, QPoint(400, 300));
    EXPECT_FALSE(splash->isVisible());
    EXPECT_EQ(mainShown, 1);
}

TEST(ShellOpenDocumentTest, OpensOnlyWebAddresses) {
    struct Case {
        const char* document;
        bool opened;
    };
    // An address needs http or https written out and a host. Spaces around it are dropped, one
    // inside the host refuses it, and a bare name is not completed to a web address.
    const Case cases[] = {
        {"https://www.velq.example", true},
        {"http://velq.example/support?x=1", true},
        {" https://velq.example ", true},
        {"ftp://velq.example", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"velq.example", false},
        {"http://", false},
        {"https://exa mple.com", false},
        {"", false},
        {"calc.exe", false},
    };
    for (const Case& c : cases) {
        AppServices services;
        std::vector<QUrl> opened;
        services.openUrl = [&](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        ShellOpenDocument(services, QString::fromLatin1(c.document), QString(), SW_SHOWNOACTIVATE);
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.document;
    }
}

// The program's start: Main shows the splash, the splash the real main window.
class StartUpTest : public ::testing::Test {
  protected:
    template <typename W>
    static QList<W*> Windows() {
        QList<W*> found;
        // topLevelWidgets lists hidden windows too, so an empty result means that none exists.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<W*>(w))
                found << t;
        return found;
    }
    static void RunDeferredDeletes() {
        // deleteLater waits for an event loop, which these tests do not run; sending the deferred
        // deletes by type carries them out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void TearDown() override {
        // QPointer turns null if deleting one window takes another along, and deleting null does
        // nothing. The windows go before f, whose services they were started with.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : Windows<frmMain>())
            windows << w;
        for (QWidget* w : Windows<frmSplash>())
            windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
    }
    // Fires the next due tick of any timer; the splash timer is the only one
    // running until a port is opened.
    void NextTick() { f.time.AdvanceToNextTick(100); }

    WindowFixture f;
};

TEST_F(StartUpTest, SplashThenMainWindowThenSplashGone) {
    f.serial.AddPort(3);
    Main(f.services);
    ASSERT_EQ(Windows<frmSplash>().size(), 1);
    QPointer<frmSplash> splash = Windows<frmSplash>()[0];
    EXPECT_TRUE(splash->MainPending());
    EXPECT_TRUE(splash->isVisible());
    for (int i = 0; i < 14; ++i)
        NextTick();
    EXPECT_TRUE(Windows<frmMain>().isEmpty());
    NextTick();
    ASSERT_EQ(Windows<frmMain>().size(), 1);
    QPointer<frmMain> main = Windows<frmMain>()[0];
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(test::FindForm(main->ClientArea()).ComboPort->count(), 1);
    for (int i = 0; i < 5; ++i)
        NextTick();
    RunDeferredDeletes();
    EXPECT_TRUE(splash.isNull());

    ASSERT_TRUE(main->isVisible());
    main->close();
    RunDeferredDeletes();
    EXPECT_TRUE(main.isNull());
}

// With no port the main window's load holds its warning while the splash
// timer runs on; the splash must not close, leaving no window, before the
// main window is shown.
TEST_F(StartUpTest, SplashWaitsForTheMainWindowBehindTheWarning) {
    QPointer<frmSplash> splash;
    bool splashUpDuringBox = false;
    f.services.messageBox = [&](const QString&, const QString&, MsgIcon) {
        // The box comes up during tick 15, so these ten reach tick 25, past the 20 at which the
        // splash would have closed.
        for (int i = 0; i < 10; ++i)
            NextTick();  // the operator takes a second
        splashUpDuringBox = splash && splash->isVisible();
    };
    Main(f.services);
    // Set after Main returns, which is soon enough: the box appears only at tick 15.
    splash = Windows<frmSplash>()[0];
    for (int i = 0; i < 15; ++i)
        NextTick();
    EXPECT_TRUE(splashUpDuringBox);
    ASSERT_EQ(Windows<frmMain>().size(), 1);
    EXPECT_TRUE(Windows<frmMain>()[0]->isVisible());
    // No tick follows the loop, so the splash has to close of itself once the box is gone.
    RunDeferredDeletes();
    EXPECT_TRUE(splash.isNull());
}

}  // namespace
}  // namespace velq
