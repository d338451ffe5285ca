/*
 * Tests the listening mode, in which the program follows another master's traffic and sends
 * nothing itself. Each test loads the main window, usually starts listening from the menu, queues
 * frames with PeerSends and moves time on with Advance, then reads the table, the statistics, the
 * saved files or the state of the controls. Two rules run through the tests: the write log stays
 * empty, and the window's own port and the listener are not open together. After close() the
 * posted deletions must be delivered before the menu is asked whether the listener is gone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTranslator>

#include "app/ListenWindow.h"
#include "app/MainMenu.h"
#include "app/StatisticsWindow.h"
#include "modbus/FrameCodec.h"
#include "session/Reconnect.h"
#include "tests/support/Frames.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

// The port number loaded into the fixture, on which the simulated traffic arrives.
constexpr int kPort = 3;

// QTableWidget returns null for a cell that was never filled; an empty string in its place makes
// the comparison fail instead of crashing the test.
QString Cell(const QTableWidget& t, int row, int column) {
    const QTableWidgetItem* item = t.item(row, column);
    return item ? item->text() : QString();
}

// With the port open the menu entry creates no listener at all and explains itself in exactly one
// message box.
TEST(ListenWindowTest, RefusedWhileTheWindowsPortIsOpen) {
    WindowFixture f;
    f.Load({kPort});
    ASSERT_TRUE(f.OpenPort(kPort));
    f.window->Menu().ListenAction()->trigger();
    EXPECT_EQ(f.window->Menu().Listener(), nullptr);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("请先关闭串口"));
}

// Follows one listening session from start to end: decoding, filter, pause, both file formats, a
// refused save target, and the return of the open button.
TEST(ListenWindowTest, ListsWhatAnotherMasterAsksAndNeverWrites) {
    WindowFixture f;
    f.Load({kPort});
    f.window->Menu().ListenAction()->trigger();
    ListenWindow* w = f.window->Menu().Listener();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Listening());
    // The frames are queued before time moves, so the delays count from the same moment: each
    // reply comes 15 ms after its request.
    f.PeerSends(kPort, ReadRequest(5, 0x28, 3), 10);
    f.PeerSends(kPort, ReadReply(5, 0x03, {412, 733, 0xF800}), 25);
    f.PeerSends(kPort, ReadRequest(7, 0x1E, 1), 200);
    f.PeerSends(kPort, ReadReply(7, 0x03, {7}), 215);
    f.Advance(600);
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("ListenTable"));
    ASSERT_NE(table, nullptr);
    // Four frames make two rows, since a request and its reply share one.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Cell(*table, 0, 1), QStringLiteral("5"));
    EXPECT_EQ(Cell(*table, 0, 3), QStringLiteral("读取 CH1–CH3"));
    // Channel values are in tenths, so 412 reads 41.2 and 733 reads 73.3, while 0xF800 is shown as
    // an error and not as a number.
    EXPECT_EQ(Cell(*table, 0, 4), QStringLiteral("41.2 73.3 错误"));
    EXPECT_EQ(Cell(*table, 1, 3), QStringLiteral("读取 站地址"));
    // A station address is a plain number, so 7 stays 7 and is not divided by ten.
    EXPECT_EQ(Cell(*table, 1, 4), QStringLiteral("7"));

    // The station filter, and 暂停 holding the list still.
    auto* station = w->findChild<QSpinBox*>(QStringLiteral("ListenStation"));
    // Of the two rows only the one for station 7 remains; 0 removes the filter again.
    station->setValue(7);
    EXPECT_EQ(w->ShownRows(), 1);
    station->setValue(0);
    auto* pause = w->findChild<QCheckBox*>(QStringLiteral("ListenPause"));
    // Pausing holds back the display, not the recording: the exchange sent meanwhile is missing at
    // first and appears as the third row when the pause ends.
    pause->setChecked(true);
    f.PeerSends(kPort, ReadRequest(5, 0x28, 1), 10);
    f.PeerSends(kPort, ReadReply(5, 0x03, {1}), 20);
    f.Advance(300);
    EXPECT_EQ(w->ShownRows(), 2);
    pause->setChecked(false);
    EXPECT_EQ(w->ShownRows(), 3);

    const QString csv = f.dir.filePath(QStringLiteral("heard.csv"));
    ASSERT_TRUE(w->SaveCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One line for each of the three exchanges and one more.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QLatin1Char('\n')), 4);
    const QString pcap = f.dir.filePath(QStringLiteral("heard.pcap"));
    ASSERT_TRUE(w->SavePcap(pcap));
    // A 24-byte file header, six record headers of 16 bytes and the six frames. A request has 8
    // bytes; a reply has 5 plus 2 per register, so 11 for three registers and 7 for one. That
    // makes 24 + 96 + 49 = 169.
    EXPECT_EQ(QFile(pcap).size(), 24 + 6 * 16 + 8 + 11 + 8 + 7 + 8 + 7);
    // Saved as the window's other saves are: a FIFO is never written into
    // nor replaced, and the refusal says why.
    const QString fifo = f.dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for writing normally blocks until a reader appears, so a save that did not
    // check the file type could hang here.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const bool asPcap : {false, true}) {
        // Declared inside the loop, so the second save cannot pass on the reason left by the
        // first.
        QString why;
        EXPECT_FALSE(asPcap ? w->SavePcap(fifo, &why) : w->SaveCsv(fifo, &why));
        EXPECT_EQ(why, QStringLiteral("不是普通文件: ") + fifo);
        // Still present and still not a regular file, so the save did not put a new file in its
        // place.
        EXPECT_TRUE(QFileInfo(fifo).isFile() == false && QFileInfo(fifo).exists());
    }

    EXPECT_TRUE(f.serial.Writes().empty());
    // The window's own port stays closed while listening, and says why.
    EXPECT_FALSE(f.ui().cmdOpenPort->isEnabled());
    EXPECT_EQ(f.ui().cmdOpenPort->toolTip(), QStringLiteral("监听中, 不发送"));
    w->close();
    // Deletion is only posted on close, and no event loop runs here to carry it out, so it is
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window->Menu().Listener(), nullptr);
    EXPECT_TRUE(f.ui().cmdOpenPort->isEnabled());
}

// The other master's traffic in 通信统计's table and hints: a row per
// station and the total; the station the filter chooses, or a click on its
// row, shows that station's hints.
TEST(ListenWindowTest, PerStationStatisticsAndTheChosenStationsHints) {
    // Station 1 answers each request and station 9 none, which lets the per-station rows, the
    // total and the hints differ from one another.
    WindowFixture f;
    f.Load({kPort});
    f.window->Menu().ListenAction()->trigger();
    ListenWindow* w = f.window->Menu().Listener();
    ASSERT_NE(w, nullptr);
    std::uint32_t t = 10;
    // Twelve rounds, 300 ms apart. Station 9 is asked 55 ms after station 1's reply, so the
    // exchanges do not overlap.
    for (int i = 0; i < 12; ++i, t += 300) {
        f.PeerSends(kPort, ReadRequest(1, 0x28, 2), t);
        f.PeerSends(kPort, ReadReply(1, 0x03, {412, 733}), t + 25);
        f.PeerSends(kPort, ReadRequest(9, 0x28, 1), t + 80);  // station 9 never answers
    }
    // t has reached 3610 by now and the last request goes out at 3390, so the extra two seconds
    // leave time for it to be counted as unanswered.
    f.Advance(t + 2000);
    StatisticsWindow* view = w->StatisticsView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    const QTableWidget& table = *view->Table();
    // Station 1, station 9 and the total, in that order.
    ASSERT_EQ(table.rowCount(), 3);
    // Looked up by heading, so these two columns may move without breaking the test; columns 0 and
    // 1 are addressed directly.
    const int answered =
        static_cast<int>(StatisticsWindow::Headers().indexOf(QStringLiteral("应答")));
    const int silent =
        static_cast<int>(StatisticsWindow::Headers().indexOf(QStringLiteral("无应答")));
    EXPECT_EQ(Cell(table, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(table, 0, 1), QStringLiteral("12"));
    EXPECT_EQ(Cell(table, 0, answered), QStringLiteral("12"));
    EXPECT_EQ(Cell(table, 1, 0), QStringLiteral("9"));
    EXPECT_EQ(Cell(table, 1, silent), QStringLiteral("12"));
    // The total of both stations: 12 + 12 requests.
    EXPECT_EQ(Cell(table, 2, 1), QStringLiteral("24"));
    // The whole line answers: no hint; station 9 alone is silent.
    EXPECT_TRUE(view->HintsLabel()->text().isEmpty());
    auto* station = w->findChild<QSpinBox*>(QStringLiteral("ListenStation"));
    // Choosing the station in the filter switches the hints from the whole line to that station,
    // whose twelve requests all went unanswered.
    station->setValue(9);
    EXPECT_EQ(view->HintsLabel()->text(),
              StatisticsWindow::HintText(LineStatistics::Hint::AllSilent));
    // Emits the table's signal directly in place of a mouse click. The row decides the station:
    // row 0 sets the filter to 1, row 1 to 9, and the total row to 0, which means no filter.
    emit view->Table()->cellClicked(0, 0);
    EXPECT_EQ(station->value(), 1);
    EXPECT_TRUE(view->HintsLabel()->text().isEmpty());
    emit view->Table()->cellClicked(1, 0);
    EXPECT_EQ(station->value(), 9);
    emit view->Table()->cellClicked(2, 0);  // the total
    EXPECT_EQ(station->value(), 0);
    EXPECT_TRUE(f.serial.Writes().empty());
}

// Listening, everything the window has that would send is held and says so:
// every click and every menu entry leaves the line untouched, 自动查找's
// probes included. Afterwards each control is as it was, its tooltip too.
TEST(ListenWindowTest, NothingSendsWhileListeningAndTheControlsComeBack) {
    // Records the state of the controls, starts listening, tries everything that could send, and
    // compares the state again after closing.
    WindowFixture f;
    f.Load({kPort, 12});
    frmMain& window = *f.window;
    // Searches at all depths and finds hidden buttons too, so those inside hidden frames are
    // covered.
    const auto buttons = window.ClientArea().findChildren<QPushButton*>();
    QMap<QString, QString> tips;
    QMap<QString, bool> enabled;
    for (QPushButton* b : buttons) {
        tips[b->objectName()] = b->toolTip();
        enabled[b->objectName()] = b->isEnabled();
    }
    MainMenu& menu = window.Menu();
    const QList<QAction*> senders = {menu.AutoDetectAction(), menu.SaveConfigAction(),
                                     menu.LoadConfigAction(), menu.ContinuousReadAction(),
                                     menu.BusScanAction()};
    // Filled in the order of senders, because the last loop compares the two lists by index.
    QStringList actionTips;
    for (QAction* a : senders)
        actionTips << a->toolTip();
    // If this entry were disabled from the start, finding it disabled while listening would prove
    // nothing.
    ASSERT_TRUE(menu.AutoDetectAction()->isEnabled());

    menu.ListenAction()->trigger();
    ListenWindow* w = menu.Listener();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Listening());
    const QString why = QStringLiteral("监听中, 不发送");
    for (QPushButton* b : buttons) {
        const QString name = b->objectName();
        // These two keep working while listening, so they are left out of the check: one closes
        // the port, the other is the CLR button.
        if (name == QLatin1String("cmdClosePort") || name == QLatin1String("Command23"))
            continue;
        EXPECT_FALSE(b->isEnabled()) << name.toStdString();
        EXPECT_EQ(b->toolTip(), why) << name.toStdString();
    }
    for (QAction* a : senders) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_EQ(a->toolTip(), why) << a->objectName().toStdString();
    }

    // Goes through all the buttons, the two exceptions included; click() on a disabled button does
    // nothing.
    for (QPushButton* b : buttons)
        b->click();
    // Exit and the listen entry are skipped because triggering them could end the very state being
    // tested.
    for (QAction* a : window.actions())
        if (a != menu.ExitAction() && a != menu.ListenAction())
            a->trigger();
    // Called directly, so a disabled button cannot be what stops it: the function itself has to
    // hold back while listening.
    window.StartDetection();  // what the hidden 自动查找 button does
    f.PeerSends(kPort, ReadRequest(5, 0x28, 1), 10);
    // Twenty seconds give a delayed or repeated send time to show up in the log.
    f.Advance(20'000);
    EXPECT_TRUE(f.serial.Writes().empty());
    // Not even a refused attempt is counted, so the senders were stopped before they reached the
    // listener's port.
    EXPECT_EQ(w->RefusedWrites(), 0);
    EXPECT_FALSE(menu.Scanning());
    EXPECT_TRUE(w->Listening());

    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(menu.Listener(), nullptr);
    for (QPushButton* b : buttons) {
        EXPECT_EQ(b->toolTip(), tips[b->objectName()]) << b->objectName().toStdString();
        EXPECT_EQ(b->isEnabled(), enabled[b->objectName()]) << b->objectName().toStdString();
    }
    // Command1 has a tooltip of its own, so this catches a restore that merely clears the text.
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("Command1"))->toolTip(),
              QStringLiteral("请先关闭串口"));
    for (int i = 0; i < senders.size(); ++i)
        EXPECT_EQ(senders[i]->toolTip(), actionTips[i]) << senders[i]->objectName().toStdString();
    EXPECT_TRUE(menu.AutoDetectAction()->isEnabled());
}

// A lost line that 自动重连 would open again is given up when listening
// begins: the window's port stays closed under the listener.
TEST(ListenWindowTest, ALostLineIsNotOpenedAgainUnderTheListener) {
    WindowFixture f;
    f.Load({kPort, 12});
    f.window->Menu().AutoReconnectAction()->setChecked(true);
    ASSERT_TRUE(f.OpenPort(kPort));
    // The port vanishes while open, and a second later the session must already be retrying;
    // otherwise there would be no reconnect for the listener to cancel.
    f.serial.RemovePort(kPort);
    f.Advance(1000);
    ASSERT_TRUE(f.window->session().AutoReconnect().Retrying());
    // The port is back before listening starts, so a retry could succeed. If it were still
    // missing, the closed port below would prove nothing.
    f.serial.AddPort(kPort);
    // Drops what was logged before, so the check at the end sees only writes made from here on.
    f.serial.ClearLog();
    f.window->Menu().ListenAction()->trigger();
    ASSERT_NE(f.window->Menu().Listener(), nullptr);
    ASSERT_TRUE(f.window->Menu().Listener()->Listening());
    f.Advance(10'000);
    EXPECT_FALSE(f.window->session().comm().PortOpen());
    EXPECT_TRUE(f.serial.Writes().empty());
}

// The program quits with the window open: it goes with the main window.
TEST(ListenWindowTest, ClosesWithTheMainWindow) {
    WindowFixture f;
    f.Load({kPort});
    f.window->Menu().ListenAction()->trigger();
    ASSERT_NE(f.window->Menu().Listener(), nullptr);
    f.PeerSends(kPort, ReadRequest(5, 0x28, 1), 10);
    f.Advance(100);
    // Destroys the main window while the listener is still open and has received data. The
    // fixture's serial object lives on, so it can be asked whether the port was released.
    f.window.reset();
    EXPECT_FALSE(f.serial.IsOpen(kPort));
}

// In English the rows read in English; the CSV keeps them in the Chinese
// that files have always held.
TEST(ListenWindowTest, EnglishRowsAndAChineseCsv) {
    // Installed before the window is built, so its texts are created in English.
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velq_en.qm")));
    QCoreApplication::installTranslator(&english);
    WindowFixture f;
    f.Load({kPort});
    f.window->Menu().ListenAction()->trigger();
    ListenWindow* w = f.window->Menu().Listener();
    ASSERT_NE(w, nullptr);
    f.PeerSends(kPort, ReadRequest(5, 0x28, 3), 10);
    f.PeerSends(kPort, ReadReply(5, 0x03, {412, 733, 0xF800}), 25);
    f.Advance(300);
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("ListenTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(Cell(*table, 0, 2), QStringLiteral("Reply"));
    EXPECT_EQ(Cell(*table, 0, 3), QStringLiteral("Read CH1–CH3"));
    // Only the word for the error value is translated; the numbers read the same in both
    // languages.
    EXPECT_EQ(Cell(*table, 0, 4), QStringLiteral("41.2 73.3 Error"));

    const QString csv = f.dir.filePath(QStringLiteral("heard.csv"));
    ASSERT_TRUE(w->SaveCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The commas at both ends make this match whole neighbouring fields, so the direction, the
    // request and the values are all checked for Chinese text in one go.
    EXPECT_TRUE(text.contains(QStringLiteral(",应答,读取 CH1–CH3,41.2 73.3 错误,")))
        << text.toStdString();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Translators apply to the whole application, so it is taken out again to keep later tests in
    // this program from seeing English texts.
    QCoreApplication::removeTranslator(&english);
}

}  // namespace
}  // namespace velq
