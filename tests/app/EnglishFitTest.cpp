// The window in English (translations/velq_en.ts), at each scale the screen
// tests run at: every translated text of the menu bar and its dialogs is
// there and fits its control.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <QTranslator>

#include "app/MainMenu.h"
#include "app/NetworkPortsDialog.h"
#include "tests/support/WindowFixture.h"

namespace velq {
namespace {

class EnglishFitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velq_en.qm")));
        QCoreApplication::installTranslator(&english);
        f.Load({3});
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void TearDown() override { QCoreApplication::removeTranslator(&english); }
    QTranslator english;
    WindowFixture f;
};

TEST_F(EnglishFitTest, MenuBarAndMenusAreEnglishAndFit) {
    QMenuBar& bar = f.window->MenuBar();
    QStringList titles;
    for (QAction* a : bar.actions()) {
        titles << a->text();
        const QRect at = bar.actionGeometry(a);
        EXPECT_LE(at.right(), bar.width()) << a->text().toStdString();
        EXPECT_GE(at.width(), QFontMetrics(bar.font()).horizontalAdvance(a->text().remove('&')))
            << a->text().toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Tools", "&Help"}));
    // A bar too narrow for its menus hides the last behind an extension button.
    for (const QToolButton* ext : bar.findChildren<QToolButton*>())
        EXPECT_FALSE(ext->isVisible()) << "menu bar overflows";

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (QAction* a : bar.actions()) {
        QMenu* menu = a->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_LE(menu->sizeHint().width(), screen.width()) << a->text().toStdString();
        for (const QAction* entry : menu->actions()) {
            if (entry->isSeparator())
                continue;
            // No Chinese is left in an entry.
            for (QChar ch : entry->text())
                EXPECT_LT(ch.unicode(), 0x2E80) << entry->text().toStdString();
        }
    }
    EXPECT_EQ(f.window->Menu().ContinuousReadAction()->text(), "&Continuous reading…");
    EXPECT_EQ(f.window->Menu().AboutAction()->text(), "&About");
}

TEST_F(EnglishFitTest, DialogTitlesAndTheIntervalLabelAreEnglishAndFit) {
    ASSERT_TRUE(f.OpenPort(3));
    int labelRoom = -1, labelNeeds = 0;
    QString about;
    f.onDialog = [&](QDialog& dialog) {
        dialog.adjustSize();
        if (const auto* text = dialog.findChild<QLabel*>(QStringLiteral("AboutText")))
            about = text->text();
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() != QLatin1String("Read interval (ms):"))
                continue;
            labelRoom = label->sizeHint().width();
            labelNeeds = QFontMetrics(label->font()).horizontalAdvance(label->text());
            EXPECT_LE(label->geometry().right(), dialog.width());
        }
        return int(QDialog::Rejected);
    };
    f.window->Menu().ContinuousReadAction()->setChecked(true);
    f.window->Menu().AboutAction()->trigger();
    EXPECT_EQ(f.dialogTitles, (QStringList{"Continuous reading", "About"}));
    EXPECT_GE(labelRoom, labelNeeds) << "the interval's label is not in its dialog";
    EXPECT_TRUE(about.contains(QStringLiteral("Version " VELQ_VERSION))) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("released under the MIT licence")));
}

// The port's state in the status bar, closed and open, fits its label.
TEST_F(EnglishFitTest, StatusBarPortTextIsEnglishAndFits) {
    const auto* port = f.window->findChild<QLabel*>(QStringLiteral("StatusPort"));
    ASSERT_NE(port, nullptr);
    const auto fits = [port] {
        QCoreApplication::processEvents();
        EXPECT_GE(port->width(), QFontMetrics(port->font()).horizontalAdvance(port->text()))
            << port->text().toStdString();
    };
    EXPECT_EQ(port->text(), QStringLiteral("Closed"));
    fits();
    ASSERT_TRUE(f.OpenPort(3));
    EXPECT_TRUE(port->text().endsWith(QStringLiteral(" · open"))) << port->text().toStdString();
    fits();
    f.ClosePort();
    EXPECT_EQ(port->text(), QStringLiteral("Closed"));
}

// The windows and dialogs the menu opens carry English titles.
TEST_F(EnglishFitTest, WindowsTheMenuOpensHaveEnglishTitles) {
    f.window->Menu().TrendAction()->trigger();
    f.window->Menu().StatisticsAction()->trigger();
    f.window->Menu().BusScanAction()->trigger();
    QCoreApplication::processEvents();
    QStringList titles;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            titles << w->windowTitle();
    for (const char* title : {"Trend graph", "Communication statistics", "Scan bus"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title)))
            << title << " not in " << titles.join(", ").toStdString();
    const NetworkPortsDialog network({}, f.window.get());
    EXPECT_EQ(network.windowTitle(), QStringLiteral("Network ports"));
}

}  // namespace
}  // namespace velq
