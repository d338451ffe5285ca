#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <map>

#include "app/BusScanWindow.h"
#include "app/MainMenu.h"
#include "app/StatusBar.h"
#include "modbus/FrameCodec.h"
#include "serial/cComm.h"
#include "sim/SimBus.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

constexpr int kPort = 3;

// Stations 1, 5 and 17 on COM3, and a second module at 5: every frame the
// window writes is heard by all of them, and replies that start together
// overlap on the line.
class BusScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Load({kPort});
        ASSERT_TRUE(f.OpenPort(kPort));
        f.serial.onWrite = [this](int port, const Bytes& written) {
            if (port != kPort)
                return;
            ++requests;
            std::vector<Bytes> replies;
            for (auto& a : bus.Handle(written, {9600, false}, f.time.TickCount() + 100000))
                if (a.outcome.reply)
                    replies.push_back(*a.outcome.reply);
            if (!replies.empty())
                f.PeerSends(port, sim::Overlap(replies), 5);
        };
    }
    void TearDown() override { f.serial.onWrite = nullptr; }

    BusScanWindow& Open() {
        f.window->Menu().BusScanAction()->trigger();
        BusScanWindow* w = f.window->Menu().BusScanner();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // Runs the scan to its end; the virtual time it took.
    std::uint32_t Run(BusScanWindow& w) {
        const std::uint32_t start = f.time.TickCount();
        w.StartButton().click();
        for (int i = 0; i < 100000 && w.Scan().Running(); ++i)
            f.Advance(1);
        return f.time.TickCount() - start;
    }
    QString Cell(BusScanWindow& w, int row, int column) {
        const QTableWidgetItem* item = w.Table().item(row, column);
        return item ? item->text() : QString();
    }

    WindowFixture f;
    sim::SimBus bus{sim::ModuleConfig{}, sim::FaultOptions{}, {1, 5, 17}, {5}};
    int requests = 0;
};

TEST_F(BusScanTest, ListsEveryStationThatAnsweredAndTheClash) {
    BusScanWindow& w = Open();
    EXPECT_EQ(w.FirstStation().value(), 1);
    EXPECT_EQ(w.LastStation().value(), 247);
    w.LastStation().setValue(20);
    const std::uint32_t took = Run(w);

    EXPECT_EQ(requests, 20);
    ASSERT_EQ(w.Table().rowCount(), 3);
    EXPECT_EQ(Cell(w, 0, 0), "1");
    EXPECT_EQ(Cell(w, 0, 1), QString::number(*bus.At(0).module.Read(0x21, 3, 0)));
    EXPECT_FALSE(Cell(w, 0, 2).isEmpty());
    EXPECT_EQ(Cell(w, 0, 3), "9600");
    EXPECT_EQ(Cell(w, 0, 4), "1.0");
    EXPECT_EQ(Cell(w, 0, 5), "NONE");
    EXPECT_EQ(Cell(w, 1, 0), "5");
    EXPECT_EQ(Cell(w, 1, 1), BusScanWindow::kClashText);
    EXPECT_EQ(Cell(w, 2, 0), "17");
    EXPECT_EQ(Cell(w, 2, 1), QString::number(*bus.At(2).module.Read(0x21, 3, 0)));
    EXPECT_EQ(w.Progress().value(), 20);
    // The result in the window, the status bar and, once, the monitor: the
    // 17 silent stations leave no line of their own.
    const QString result = QStringLiteral("扫描完成: 2 个站应答, 1 个数据冲突");
    EXPECT_EQ(w.Status().text(), result);
    EXPECT_EQ(f.window->Status().LastOutcome(), result);
    EXPECT_EQ(f.MonitorLines().filter(QStringLiteral("无应答")).size(), 0);
    EXPECT_EQ(f.MonitorLines().filter(QStringLiteral("01 03 00 1E")).size(), 0);
    EXPECT_EQ(f.MonitorLines().filter(result).size(), 1)
        << f.MonitorLines().join('\n').toStdString();
    EXPECT_TRUE(w.StartButton().isEnabled());
    EXPECT_FALSE(w.CancelButton().isEnabled());

    // A silent station costs its line time and the scan's wait, never the
    // one-second reply time-out: 26 ms for 25 bytes at 9600, plus 60 ms.
    EXPECT_EQ(w.Scan().WaitPerStationMs(), 27 + 60);
    EXPECT_LE(took, static_cast<std::uint32_t>(20 * (27 + 60) * 1.1));
    EXPECT_TRUE(f.window->session().comm().PortOpen());
}

TEST_F(BusScanTest, RowPutsItsStationIntoTheStationField) {
    BusScanWindow& w = Open();
    w.LastStation().setValue(17);
    Run(w);
    ASSERT_EQ(w.Table().rowCount(), 3);
    emit w.Table().cellDoubleClicked(2, 3);
    EXPECT_EQ(f.ui().Slaveaddr->text(), "17");
    w.Table().setCurrentCell(0, 0);
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(f.ui().Slaveaddr->text(), "1");
    EXPECT_TRUE(w.isVisible()) << "Enter picks a row, it does not close the window";
}

// Every column in view at the window's own size, its heading whole: no
// column waits behind a horizontal scroll bar.
TEST_F(BusScanTest, EveryColumnShowsWithoutScrolling) {
    BusScanWindow& w = Open();
    w.LastStation().setValue(17);
    Run(w);
    QCoreApplication::sendPostedEvents();
    const QHeaderView& header = *w.Table().horizontalHeader();
    EXPECT_LE(header.length(), w.Table().viewport()->width());
    EXPECT_EQ(w.Table().horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < header.count(); ++c) {
        const QString heading = w.Table().horizontalHeaderItem(c)->text();
        EXPECT_GE(header.sectionSize(c), header.fontMetrics().horizontalAdvance(heading))
            << heading.toStdString();
    }
}

TEST_F(BusScanTest, ExportsTheTableAsCsv) {
    BusScanWindow& w = Open();
    w.FirstStation().setValue(5);
    w.LastStation().setValue(17);
    Run(w);
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("bus.csv"));
    w.ExportButton().click();
    QFile file(f.saveFileAnswer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);  // header, two rows, and the end of the last line
    EXPECT_EQ(lines[0], QStringLiteral("站地址,随机ID,温度 (°C),波特率,停止位,校验"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("5,数据冲突 (可能有重复站号),")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("17,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",9600,1.0,NONE")));
}

TEST_F(BusScanTest, CancelStopsAndAClosedPortScansNothing) {
    BusScanWindow& w = Open();
    w.StartButton().click();
    f.Advance(500);
    ASSERT_TRUE(w.Scan().Running());
    w.CancelButton().click();
    EXPECT_FALSE(w.Scan().Running());
    EXPECT_TRUE(w.Status().text().startsWith(QStringLiteral("已取消")));
    const int sent = requests;
    f.Advance(1000);
    EXPECT_EQ(requests, sent);

    f.ClosePort();
    w.StartButton().click();
    EXPECT_FALSE(w.Scan().Running());
    EXPECT_EQ(w.Status().text(), QStringLiteral("串口未打开!"));
    EXPECT_EQ(requests, sent);

    // The wait follows the setting.
    f.services.system.ScanWaitMs = 200;
    ASSERT_TRUE(f.OpenPort(kPort));
    w.FirstStation().setValue(2);
    w.LastStation().setValue(4);
    const std::uint32_t took = Run(w);
    EXPECT_EQ(w.Scan().WaitPerStationMs(), 27 + 200);
    EXPECT_GE(took, 3u * (27 + 200));
    EXPECT_LE(took, static_cast<std::uint32_t>(3 * (27 + 200) * 1.1));
    EXPECT_EQ(w.Status().text(), QStringLiteral("扫描完成: 没有站应答"));
}

}  // namespace
}  // namespace velq

namespace velq {
namespace {

// A survey reply of the module at `station`, as the simulated module gives it.
Bytes SurveyAnswer(std::uint8_t station) {
    sim::SimBus one{sim::ModuleConfig{}, sim::FaultOptions{}, {station}, {}};
    for (auto& a : one.Handle(WithCRC({station, 0x03, 0x00, 0x1E, 0x00, 0x06}), {9600, false}, 0))
        if (a.outcome.reply)
            return *a.outcome.reply;
    return {};
}

// Replies the test times itself: per station, each reply and its delay.
class BusScanTimedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Load({kPort});
        ASSERT_TRUE(f.OpenPort(kPort));
        f.serial.onWrite = [this](int port, const Bytes& written) {
            if (port != kPort || written.empty())
                return;
            sentAt[written[0]] = f.time.TickCount();
            for (const auto& [delay, reply] : replies[written[0]])
                f.PeerSends(port, reply, delay);
        };
    }
    void TearDown() override { f.serial.onWrite = nullptr; }

    BusScanWindow& Open(int first, int last) {
        f.window->Menu().BusScanAction()->trigger();
        BusScanWindow* w = f.window->Menu().BusScanner();
        EXPECT_NE(w, nullptr);
        w->FirstStation().setValue(first);
        w->LastStation().setValue(last);
        return *w;
    }
    void Run(BusScanWindow& w) {
        w.StartButton().click();
        for (int i = 0; i < 100000 && w.Scan().Running(); ++i)
            f.Advance(1);
    }
    QStringList Column(BusScanWindow& w, int column) {
        QStringList texts;
        for (int row = 0; row < w.Table().rowCount(); ++row) {
            const QTableWidgetItem* item = w.Table().item(row, column);
            texts << (item ? item->text() : QString());
        }
        return texts;
    }

    WindowFixture f;
    std::map<int, std::vector<std::pair<std::uint32_t, Bytes>>> replies;
    std::map<int, std::uint32_t> sentAt;
};

// A module slower than the scan's wait answers while the next station is
// asked: the window lists it under the station its answer names, and the
// station asked meanwhile stays silent.
TEST_F(BusScanTimedTest, ALateReplyFromAnotherStationIsListedUnderItsOwnStation) {
    replies[2].push_back({27 + 60 + 30, SurveyAnswer(2)});
    BusScanWindow& w = Open(1, 4);
    Run(w);
    EXPECT_EQ(Column(w, 0), QStringList{"2"});
    bool number = false;
    Column(w, 1).value(0).toUInt(&number);
    EXPECT_TRUE(number) << Column(w, 1).value(0).toStdString();
    EXPECT_EQ(w.Status().text(), QStringLiteral("扫描完成: 1 个站应答"));
}

// A duplicate station whose second module answers 20 ms after the first:
// that station is the clash, and the two after it are not listed at all.
TEST_F(BusScanTimedTest, ADuplicateWhoseSecondModuleAnswersLateIsItsOwnClash) {
    replies[5].push_back({5, SurveyAnswer(5)});
    replies[5].push_back({25, SurveyAnswer(5)});
    replies[8].push_back({5, SurveyAnswer(8)});
    BusScanWindow& w = Open(4, 8);
    Run(w);
    EXPECT_EQ(Column(w, 0), (QStringList{"5", "8"}));
    EXPECT_EQ(Column(w, 1).value(0), BusScanWindow::kClashText);
    EXPECT_EQ(w.Status().text(), QStringLiteral("扫描完成: 1 个站应答, 1 个数据冲突"));
}

// 开始, 取消 and 导出CSV… each have their own Alt key; 温度 says its unit.
TEST_F(BusScanTimedTest, ButtonsHaveMnemonicsAndTheTemperatureItsUnit) {
    BusScanWindow& w = Open(1, 3);
    QSet<QString> keys;
    for (QPushButton* b : {&w.StartButton(), &w.CancelButton(), &w.ExportButton()}) {
        const QKeySequence key = QKeySequence::mnemonic(b->text());
        EXPECT_FALSE(key.isEmpty()) << b->text().toStdString();
        keys.insert(key.toString());
    }
    EXPECT_EQ(keys.size(), 3);
    EXPECT_EQ(w.Table().horizontalHeaderItem(2)->text(), QStringLiteral("温度 (°C)"));
    EXPECT_EQ(w.StartButton().shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(w.CancelButton().shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    EXPECT_EQ(w.ExportButton().shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
}

}  // namespace
}  // namespace velq
