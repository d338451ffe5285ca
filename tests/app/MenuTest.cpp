/*
 * Drives the main window's menus the way an operator would: each fixture test loads a window on
 * scripted ports, triggers actions, then compares the controls, the monitor's lines, the stored
 * settings and the recorded message boxes. The fixture stands in for the outside world, so file
 * names, dialogs and opened addresses are answered or captured by its fields, and time moves only
 * when a test advances it. f.Load() has to come before any use of the menu, since everything is
 * reached through the loaded window. One table test apart from the fixture checks the arithmetic
 * that places the window.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/MainMenu.h"
#include "app/WindowPlacement.h"
#include "serial/cComm.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

class MenuTest : public ::testing::Test {
  protected:
    // Looked up through f.window on each call, so after a reset and a second Load it gives the new
    // window's menu. A reference or action kept from before the reset must not be used again.
    MainMenu& Menu() { return f.window->Menu(); }
    // The monitor's lines without the greeting the window starts with.
    QStringList NewLines() {
        // Removal is by value and takes out every match: blank lines go too, including the one
        // after the final line break, so back() is the last line with text.
        QStringList lines = f.MonitorLines();
        lines.removeAll(QString());
        lines.removeAll(QStringLiteral("本软件不支持43000波特率"));
        lines.removeAll(QStringLiteral("电流电压软件切换"));
        return lines;
    }
    WindowFixture f;
};

// Compares the whole menu bar with the table in order, so a moved, renamed, added or missing entry
// fails as surely as a wrong shortcut.
TEST_F(MenuTest, EntriesWithAcceleratorsAndShortcuts) {
    f.Load();
    struct Entry {
        const char* menu;
        const char* text;
        QKeySequence keys;
    };
    const Entry entries[] = {
        {"文件(&F)", "保存模块配置(&S)…", QKeySequence::Save},
        {"文件(&F)", "载入模块配置(&L)…", QKeySequence::Open},
        {"文件(&F)", "保存记录(&R)…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"文件(&F)", "记录数据(&D)…", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"文件(&F)", "退出(&X)", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"工具(&T)", "自动查找(&A)", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"工具(&T)", "刷新串口(&P)", QKeySequence(Qt::Key_F5)},
        {"工具(&T)", "网络端口(&N)…", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"工具(&T)", "连续读取(&C)…", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"工具(&T)", "趋势图(&G)", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"工具(&T)", "通信统计(&S)…", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"工具(&T)", "扫描总线(&B)…", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"工具(&T)", "监听总线(&M)…", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"工具(&T)", "自动重连", QKeySequence()},
        {"工具(&T)", "显示时间(&T)", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"帮助(&H)", "关于(&A)", QKeySequence(Qt::Key_F1)},
    };
    QStringList seen;
    for (QAction* top : f.window->MenuBar().actions()) {
        // Stops here if a top entry has no menu, before the next line would dereference null.
        ASSERT_NE(top->menu(), nullptr);
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator())
                seen << top->text() + QLatin1Char('/') + a->text() + QLatin1Char('/') +
                            a->shortcut().toString();
    }
    QStringList expected;
    for (const Entry& e : entries)
        expected << QString::fromUtf8(e.menu) + QLatin1Char('/') + QString::fromUtf8(e.text) +
                        QLatin1Char('/') + e.keys.toString();
    EXPECT_EQ(seen, expected);
    // No two entries share a key.
    QStringList keys;
    // The entry without a shortcut gives an empty string, which counts as one distinct value. The
    // 16 entries thus need 16 different strings, and a second entry without a shortcut would fail
    // this check too.
    for (const Entry& e : entries)
        keys << e.keys.toString();
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), static_cast<qsizetype>(std::size(entries)));
}

// Each axis is centred by itself: for the first case x = (1920 - 668) / 2 = 626 and y = (1040 -
// 712) / 2 = 164. The area's own origin is added, so the second case gives y = 32 + (992 - 712) /
// 2 = 172. Where the window is larger than the area, the offset would be negative and the area's
// left or top edge is used instead, which keeps the title bar reachable.
TEST(WindowPlacementTest, CentredAndNeverOffTheTopLeft) {
    struct Case {
        const char* name;
        QSize window;
        QRect area;
        QPoint at;
    };
    const Case cases[] = {
        {"fits: centred", {668, 712}, {0, 0, 1920, 1040}, {626, 164}},
        {"fits below a top panel", {668, 712}, {0, 32, 1280, 992}, {306, 172}},
        {"taller than the area", {668, 712}, {0, 0, 800, 600}, {66, 0}},
        {"scale 2 on 1280 x 1024: larger both ways", {1336, 1424}, {0, 27, 1280, 997}, {0, 27}},
        {"second screen to the right", {668, 712}, {1920, 0, 1280, 1000}, {2226, 144}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOnScreen(c.window, c.area), c.at) << c.name;
}

TEST_F(MenuTest, WindowIsPlacedWithItsFrameOnTheScreen) {
    f.Load();
    QApplication::processEvents();
    const QRect area = f.window->screen()->availableGeometry();
    // Qt's pos() of a top-level window is the corner of its frame, so the size handed to
    // PlaceOnScreen must include the frame as well.
    EXPECT_EQ(f.window->pos(), PlaceOnScreen(f.window->frameGeometry().size(), area));
    EXPECT_TRUE(area.contains(f.window->frameGeometry()));
}

TEST_F(MenuTest, AutoDetectIsCommand1WithItsRules) {
    f.Load({1, 3});
    // With a port open the scan must be refused: the entry stays enabled, but triggering it only
    // raises the box.
    ASSERT_TRUE(f.OpenPort(3));
    QAction* find = Menu().AutoDetectAction();
    EXPECT_TRUE(find->isEnabled());
    find->trigger();
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("请先关闭串口"));
    EXPECT_FALSE(Menu().Scanning());

    f.ClosePort();
    // A value left from an earlier reading, so that the blanking done by the scan's start can be
    // seen.
    f.ui().CH1->setText(QStringLiteral("12.3"));
    find->trigger();
    // Command1's click: its fields blanked, its button and this entry disabled
    // for the scan, port refresh too.
    EXPECT_EQ(f.ui().CH1->text(), QStringLiteral(" "));
    EXPECT_FALSE(f.ui().Command1->isEnabled());
    EXPECT_TRUE(Menu().Scanning());
    EXPECT_FALSE(find->isEnabled());
    EXPECT_FALSE(Menu().RefreshPortsAction()->isEnabled());
    find->trigger();  // a second start is impossible
    // Bounded at 200 steps of 100 ms, 20 simulated seconds, so a scan that never ends fails the
    // next check instead of hanging the test.
    for (int i = 0; i < 200 && Menu().Scanning(); ++i)
        f.Advance(100);
    EXPECT_FALSE(Menu().Scanning());
    EXPECT_TRUE(find->isEnabled());
    EXPECT_TRUE(Menu().RefreshPortsAction()->isEnabled());
    const QStringList lines = NewLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), QStringLiteral("开始检测: COM-1, 波特率 = 300"));
    EXPECT_EQ(lines.back(), QStringLiteral("未找到模块"));  // no module on the ports
    // A single start line shows that the second trigger did not begin another scan. The one box
    // counted below is still the refusal from the open port.
    EXPECT_EQ(lines.count(QStringLiteral("开始检测: COM-1, 波特率 = 300")), 1);
    EXPECT_EQ(f.boxes.size(), 1u);
}

TEST_F(MenuTest, RefreshKeepsTheSelectedPortByName) {
    f.Load({3, 12});
    Ui::frmMain& u = f.ui();
    u.ComboPort->setCurrentIndex(1);  // COM12
    // COM5 sorts between the two, so COM12 moves from index 1 to index 2. A refresh that kept the
    // index would now select COM5.
    f.serial.AddPort(5);
    Menu().RefreshPortsAction()->trigger();
    ASSERT_EQ(u.ComboPort->count(), 3);
    EXPECT_EQ(u.ComboPort->itemText(1), QStringLiteral("COM5"));
    EXPECT_EQ(u.ComboPort->currentText(), QStringLiteral("COM12"));
    EXPECT_EQ(NewLines().back(), QStringLiteral("刷新串口: 发现 3 个串口: COM3, COM5, COM12"));

    // The index stored at open is the entry's in the refreshed list, so the
    // next start with the same ports selects the same port again.
    ASSERT_TRUE(f.OpenPort(12));
    EXPECT_EQ(f.Stored(kConfigComPortKey), QStringLiteral("2"));
    // The list cannot be refreshed while a port is open; closing it gives the entry back.
    EXPECT_FALSE(Menu().RefreshPortsAction()->isEnabled());
    f.ClosePort();
    EXPECT_TRUE(Menu().RefreshPortsAction()->isEnabled());

    // The port chosen is gone: the first is chosen, as at a first start.
    f.serial.RemovePort(12);
    Menu().RefreshPortsAction()->trigger();
    EXPECT_EQ(u.ComboPort->count(), 2);
    EXPECT_EQ(u.ComboPort->currentText(), QStringLiteral("COM3"));

    f.serial.RemovePort(3);
    f.serial.RemovePort(5);
    Menu().RefreshPortsAction()->trigger();
    EXPECT_EQ(u.ComboPort->count(), 0);
    EXPECT_EQ(NewLines().back(), QStringLiteral("刷新串口: 未发现串口"));
    EXPECT_TRUE(f.boxes.empty());
}

TEST_F(MenuTest, RefreshAfterAnEmptyStartListsTheNewAdapter) {
    f.Load({});
    // Starting without ports raises a warning box, which is not what this test is about.
    f.boxes.clear();
    f.serial.AddPort(33);
    Menu().RefreshPortsAction()->trigger();
    EXPECT_EQ(f.ui().ComboPort->currentText(), QStringLiteral("COM33"));
    EXPECT_TRUE(f.OpenPort(33));
}

TEST_F(MenuTest, SaveLogWritesTheMonitorAsUtf8) {
    f.Load();
    f.window->AddMonitorLine(QStringLiteral("接收: \r\n01 03 02 00 7B F8 67"));
    const QString path = f.dir.filePath(QStringLiteral("log.txt"));
    f.saveFileAnswer = path;
    // Taken before saving, because a successful save adds its own line to the monitor and the file
    // does not hold that line.
    const QString before = f.ui().txtMonitor->toPlainText();
    Menu().SaveLogAction()->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, before.toUtf8());
    EXPECT_TRUE(bytes.contains("\xe6\x8e\xa5\xe6\x94\xb6"));  // 接收 in UTF-8
    EXPECT_EQ(NewLines().back(), QStringLiteral("记录已保存: ") + path);

    // Cancelled: nothing written, nothing said.
    f.saveFileAnswer.clear();
    const int lines = f.MonitorLines().size();
    Menu().SaveLogAction()->trigger();
    EXPECT_EQ(f.MonitorLines().size(), lines);

    // A place that cannot be written is said, and no file appears.
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("no/such/folder/log.txt"));
    Menu().SaveLogAction()->trigger();
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(f.boxes[0].text.startsWith(QStringLiteral("保存失败: ") + f.saveFileAnswer));
    EXPECT_EQ(f.boxes[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(QFile::exists(f.saveFileAnswer));

    // A FIFO (as a device) is never replaced by the record.
    f.boxes.clear();
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for writing waits for a reader, and there is none here, so a save that went
    // straight to opening it could block the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.saveFileAnswer).constData(), 0600), 0);
    Menu().SaveLogAction()->trigger();
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text,
              QStringLiteral("保存失败: ") + f.saveFileAnswer + QStringLiteral("\n不是普通文件"));
    // Still no regular file at that path, so the FIFO was not swapped for one.
    EXPECT_FALSE(QFileInfo(f.saveFileAnswer).isFile());
}

TEST_F(MenuTest, ShowTimeStampsNewLinesAndIsRemembered) {
    f.Load();
    QAction* showTime = Menu().ShowTimeAction();
    EXPECT_TRUE(showTime->isCheckable());
    EXPECT_FALSE(showTime->isChecked());
    f.window->AddMonitorLine(QStringLiteral("a"));
    // The simulated clock reads 09:00:00 at the start, so 1234 ms later the stamp is 09:00:01.234.
    f.Advance(1234);
    showTime->trigger();
    f.window->AddMonitorLine(QStringLiteral("收到: \r\n    00 03"));
    // Only lines added after the switch are stamped, and an entry of several lines gets one stamp,
    // on its first. The hex line keeps its indent.
    EXPECT_EQ(NewLines(), (QStringList{"a", "09:00:01.234 收到: ", "    00 03"}));
    EXPECT_EQ(f.Stored(kConfigShowTimeKey), QStringLiteral("1"));

    // Remembered for the next start.
    f.window.reset();
    f.Load();
    EXPECT_TRUE(f.window->Menu().ShowTimeAction()->isChecked());
    EXPECT_TRUE(f.window->ShowTime());
    f.window->Menu().ShowTimeAction()->trigger();
    EXPECT_EQ(f.Stored(kConfigShowTimeKey), QStringLiteral("0"));
    f.window->AddMonitorLine(QStringLiteral("b"));
    EXPECT_EQ(NewLines().back(), QStringLiteral("b"));
}

TEST_F(MenuTest, MonitorTakesNoTypingButSelectsCopiesAndClears) {
    f.Load();
    QPlainTextEdit& box = *f.ui().txtMonitor;
    const QString before = box.toPlainText();
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.toPlainText(), before);
    EXPECT_TRUE(box.textInteractionFlags() & Qt::TextSelectableByKeyboard);
    box.selectAll();
    // Only the lengths are compared: selectedText() puts U+2029 where the plain text has a
    // newline, so the strings themselves would differ.
    EXPECT_EQ(box.textCursor().selectedText().size(), before.size());
    f.ui().Command23->click();
    EXPECT_EQ(box.toPlainText(), QStringLiteral(" "));
    f.window->AddMonitorLine(QStringLiteral("x"));
    // Clearing leaves one space, and the next line is appended directly behind it.
    EXPECT_EQ(box.toPlainText(), QStringLiteral(" x\n"));
}

TEST_F(MenuTest, AboutShowsVersionsAndOpensOnlyWebAddresses) {
    f.Load();
    QString shown;
    QLabel* label = nullptr;
    // Called with the dialog while it is up, and the returned value serves as its result. The text
    // is copied out because the label belongs to the dialog and may be gone once trigger()
    // returns.
    f.onDialog = [&](QDialog& dialog) {
        label = dialog.findChild<QLabel*>(QStringLiteral("AboutText"));
        // Without the label, shown stays empty and the checks below fail, with no null pointer
        // used.
        if (!label)
            return int(QDialog::Rejected);
        shown = label->text();
        // What the link would do, for each address it might carry.
        for (const char* link : {"https://www.velq.example", "file:///etc/passwd",
                                 "javascript:alert(1)", "http://maker.example/a b"})
            emit label->linkActivated(QString::fromLatin1(link));
        return int(QDialog::Accepted);
    };
    Menu().AboutAction()->trigger();
    EXPECT_EQ(f.dialogTitles, QStringList{QStringLiteral("关于")});
    EXPECT_TRUE(shown.contains(QStringLiteral("版本 " VELQ_VERSION)));
    EXPECT_TRUE(shown.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(shown.contains(QStringLiteral("href=\"https://www.velq.example\"")));
    EXPECT_TRUE(shown.contains(QStringLiteral("MIT")));
    // The licence file's copyright line, word for word.
    QFile license(QStringLiteral(VELQ_LICENSE_PATH));
    ASSERT_TRUE(license.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(license.readAll()).split(QLatin1Char('\n'));
    // Takes the line from the licence file itself, so a change there that the dialog does not
    // follow makes the test fail.
    const auto copyright = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("Copyright"));
    });
    ASSERT_NE(copyright, lines.end());
    EXPECT_TRUE(copyright->contains(QLatin1String("the velq authors")));
    EXPECT_TRUE(shown.contains(*copyright)) << qPrintable(*copyright);
    // Four addresses were activated and one got through: the file and script schemes and the
    // address with a space in it were all dropped.
    ASSERT_EQ(f.openedUrls.size(), 1u);
    EXPECT_EQ(f.openedUrls[0], QUrl(QStringLiteral("https://www.velq.example")));
}

TEST_F(MenuTest, ExitClosesTheWindowAndThePort) {
    f.Load();
    ASSERT_TRUE(f.OpenPort(3));
    Menu().ExitAction()->trigger();
    // The window object still exists here, held by the fixture; Unloaded() tells that its closing
    // work has run.
    EXPECT_TRUE(f.window->Unloaded());
    EXPECT_FALSE(f.serial.IsOpen(3));
}

}  // namespace
}  // namespace velq
