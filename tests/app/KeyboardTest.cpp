// The keyboard in the windows beside the main one: the network dialog's
// address field, and the trend and statistics views, which close with Esc or
// Ctrl+W and take the menu's keys while they are the active window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/CaptionColours.h"
#include "app/MainMenu.h"
#include "app/NetworkPortsDialog.h"
#include "app/StatisticsWindow.h"
#include "app/TrendWindow.h"
#include "tests/support/WindowFixture.h"

namespace velq {
namespace {

QPalette Dark() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, Qt::white);
    return p;
}

TEST(NetworkPortsDialogKeys, EnterInTheAddressFieldAddsIt) {
    NetworkPortsDialog dialog({});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.Address().setFocus();
    dialog.Address().setText(QStringLiteral("127.0.0.1:5020"));
    QTest::keyClick(&dialog.Address(), Qt::Key_Return);
    ASSERT_EQ(dialog.Entries().size(), 1u);
    EXPECT_EQ(dialog.Entries()[0].Url(), "tcp://127.0.0.1:5020");
    // The dialog stays, with its default button untouched.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    // A bad address: said, and still nothing closes.
    dialog.Address().setText(QStringLiteral("127.0.0.1:70000"));
    QTest::keyClick(&dialog.Address(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialog.Entries().size(), 1u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Problem().text().isEmpty());
}

// The error text reads on the dialog's window colour, light or dark.
TEST(NetworkPortsDialogKeys, TheErrorTextReadsOnADarkWindow) {
    for (const QPalette& palette : {QPalette(QColor(0xf0, 0xf0, 0xf0)), Dark()}) {
        NetworkPortsDialog dialog({});
        dialog.setPalette(palette);
        dialog.Address().setText(QStringLiteral("[::1"));
        dialog.AddButton().click();
        ASSERT_FALSE(dialog.Problem().text().isEmpty());
        const QString sheet = dialog.Problem().styleSheet();
        const QColor colour(sheet.section(QLatin1Char(' '), 1).trimmed());
        ASSERT_TRUE(colour.isValid()) << sheet.toStdString();
        EXPECT_GE(ContrastRatio(colour, palette.color(QPalette::Window)), 3.0)
            << colour.name().toStdString();
        EXPECT_GT(colour.red(), colour.green()) << "still red";
    }
}

class ViewKeysTest : public ::testing::Test {
  protected:
    void SetUp() override { f.Load({3}); }
    QWidget* Open(QAction* action) {
        action->trigger();
        QWidget* view = action == f.window->Menu().TrendAction()
                            ? static_cast<QWidget*>(f.window->Menu().Trend())
                            : static_cast<QWidget*>(f.window->Menu().StatisticsView());
        if (view) {
            QApplication::setActiveWindow(view);
            QApplication::processEvents();
        }
        return view;
    }
    WindowFixture f;
};

TEST_F(ViewKeysTest, EscAndCtrlWCloseTheTrendAndTheStatistics) {
    MainMenu& menu = f.window->Menu();
    for (QAction* action : {menu.TrendAction(), menu.StatisticsAction()}) {
        for (const QKeySequence& keys :
             {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            SCOPED_TRACE(action->text().toStdString() + " " + keys.toString().toStdString());
            // A closed view may go altogether.
            QPointer<QWidget> view = Open(action);
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->isVisible());
            QTest::keySequence(view, keys);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            EXPECT_TRUE(view.isNull() || !view->isVisible());
        }
    }
}

TEST_F(ViewKeysTest, TheMenusKeysWorkWhileAViewIsActive) {
    MainMenu& menu = f.window->Menu();
    QWidget* trend = Open(menu.TrendAction());
    ASSERT_NE(trend, nullptr);
    // Ctrl+I from the trend opens the statistics, Ctrl+G from there the trend again.
    QTest::keySequence(trend, QKeySequence(Qt::CTRL | Qt::Key_I));
    QApplication::processEvents();
    ASSERT_NE(menu.StatisticsView(), nullptr);
    EXPECT_TRUE(menu.StatisticsView()->isVisible());
    trend->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::setActiveWindow(menu.StatisticsView());
    QTest::keySequence(menu.StatisticsView(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QApplication::processEvents();
    ASSERT_NE(menu.Trend(), nullptr);
    EXPECT_TRUE(menu.Trend()->isVisible());
    // A checkable entry toggles as from the main window.
    QApplication::setActiveWindow(menu.Trend());
    const bool shown = menu.ShowTimeAction()->isChecked();
    QTest::keySequence(menu.Trend(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_NE(menu.ShowTimeAction()->isChecked(), shown);
}

}  // namespace
}  // namespace velq
