#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "app/ListenWindow.h"
#include "app/MainMenu.h"
#include "modbus/FrameCodec.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

constexpr int kPort = 3;

Bytes Read(std::uint8_t station, std::uint16_t address, std::uint16_t count) {
    return WithCRC(RequestBytes({station, 0x03, address, count, {}}));
}

Bytes Reply(std::uint8_t station, std::vector<std::uint16_t> words) {
    Bytes b{station, 0x03, static_cast<std::uint8_t>(2 * words.size())};
    for (auto w : words) {
        b.push_back(static_cast<std::uint8_t>(w >> 8));
        b.push_back(static_cast<std::uint8_t>(w));
    }
    return WithCRC(b);
}

QString Cell(const QTableWidget& t, int row, int column) {
    const QTableWidgetItem* item = t.item(row, column);
    return item ? item->text() : QString();
}

TEST(ListenWindowTest, RefusedWhileTheWindowsPortIsOpen) {
    WindowFixture f;
    f.Load({kPort});
    ASSERT_TRUE(f.OpenPort(kPort));
    f.window->Menu().ListenAction()->trigger();
    EXPECT_EQ(f.window->Menu().Listener(), nullptr);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("请先关闭串口"));
}

TEST(ListenWindowTest, ListsWhatAnotherMasterAsksAndNeverWrites) {
    WindowFixture f;
    f.Load({kPort});
    f.window->Menu().ListenAction()->trigger();
    ListenWindow* w = f.window->Menu().Listener();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Listening());
    f.PeerSends(kPort, Read(5, 0x28, 3), 10);
    f.PeerSends(kPort, Reply(5, {412, 733, 0xF800}), 25);
    f.PeerSends(kPort, Read(7, 0x1E, 1), 200);
    f.PeerSends(kPort, Reply(7, {7}), 215);
    f.Advance(600);
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("ListenTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Cell(*table, 0, 1), QStringLiteral("5"));
    EXPECT_EQ(Cell(*table, 0, 3), QStringLiteral("读取 CH1–CH3"));
    EXPECT_EQ(Cell(*table, 0, 4), QStringLiteral("41.2 73.3 错误"));
    EXPECT_EQ(Cell(*table, 1, 3), QStringLiteral("读取 站地址"));
    EXPECT_EQ(Cell(*table, 1, 4), QStringLiteral("7"));

    // The station filter, and 暂停 holding the list still.
    auto* station = w->findChild<QSpinBox*>(QStringLiteral("ListenStation"));
    station->setValue(7);
    EXPECT_EQ(w->ShownRows(), 1);
    station->setValue(0);
    auto* pause = w->findChild<QCheckBox*>(QStringLiteral("ListenPause"));
    pause->setChecked(true);
    f.PeerSends(kPort, Read(5, 0x28, 1), 10);
    f.PeerSends(kPort, Reply(5, {1}), 20);
    f.Advance(300);
    EXPECT_EQ(w->ShownRows(), 2);
    pause->setChecked(false);
    EXPECT_EQ(w->ShownRows(), 3);

    const QString csv = f.dir.filePath(QStringLiteral("heard.csv"));
    ASSERT_TRUE(w->SaveCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(QLatin1Char('\n')), 4);
    const QString pcap = f.dir.filePath(QStringLiteral("heard.pcap"));
    ASSERT_TRUE(w->SavePcap(pcap));
    EXPECT_EQ(QFile(pcap).size(), 24 + 6 * 16 + 8 + 11 + 8 + 7 + 8 + 7);

    EXPECT_TRUE(f.serial.Writes().empty());
    // The window's own port stays closed while listening, and says why.
    EXPECT_FALSE(f.ui().cmdOpenPort->isEnabled());
    EXPECT_EQ(f.ui().cmdOpenPort->toolTip(), QStringLiteral("监听中, 不发送"));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.window->Menu().Listener(), nullptr);
    EXPECT_TRUE(f.ui().cmdOpenPort->isEnabled());
}

// The program quits with the window open: it goes with the main window.
TEST(ListenWindowTest, ClosesWithTheMainWindow) {
    WindowFixture f;
    f.Load({kPort});
    f.window->Menu().ListenAction()->trigger();
    ASSERT_NE(f.window->Menu().Listener(), nullptr);
    f.PeerSends(kPort, Read(5, 0x28, 1), 10);
    f.Advance(100);
    f.window.reset();
    EXPECT_FALSE(f.serial.IsOpen(kPort));
}

}  // namespace
}  // namespace velq
