#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <map>

#include "app/ConfigTransfer.h"
#include "app/MainMenu.h"
#include "app/ReadInterval.h"
#include "app/TrendHistory.h"
#include "device/ModuleConfig.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/cComm.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

Bytes WriteFrame(std::uint16_t reg, std::uint16_t value) {
    return WithCRC({1, 0x06, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg),
                    static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

bool IsReadOf(const Bytes& frame, std::uint16_t reg) {
    return frame.size() == 8 && frame[1] == 0x03 && (frame[2] << 8 | frame[3]) == reg;
}

// The window on a scripted port with the simulated module behind it.
class WithModule : public ::testing::Test {
  protected:
    void SetUp() override {
        f.Load({3});
        module = std::make_unique<ScriptedModule>(f, 3);
        ASSERT_TRUE(f.OpenPort(3));
        // Station 0 asks first; these tests address the one module.
        f.ui().Slaveaddr->setText(QStringLiteral("1"));
    }
    // Virtual time and the event loop together: the menu's steps go on from
    // the event loop.
    void Settle(int ms) {
        for (int t = 0; t < ms; t += 10) {
            f.Advance(10);
            QCoreApplication::processEvents();
        }
    }
    // Settles until done() or the time is up.
    template <typename Done>
    void SettleUntil(Done done, int ms = 30000) {
        for (int t = 0; t < ms && !done(); t += 10) {
            f.Advance(10);
            QCoreApplication::processEvents();
        }
    }
    // Sets a register of the module as its own front panel would.
    void Preset(std::uint16_t reg, std::uint16_t value) {
        ASSERT_TRUE(module->module.Handle(WriteFrame(reg, value), {9600, false}, 0).reply);
    }
    ModuleConfig ModuleNow() {
        RegisterImage image;
        for (const ModbusRequest& read : ConfigReads(1))
            for (std::uint16_t k = 0; k < read.count; ++k)
                image[read.address + k] =
                    *module->module.Read(read.address + k, 0x03, f.time.TickCount());
        return std::get<ModuleConfig>(ConfigFromRegisters(image));
    }
    std::size_t WritesSoFar() const { return f.serial.Writes().size(); }
    // The operator's click on the progress dialog's 取消.
    void Cancel() {
        ASSERT_NE(Transfer().Progress(), nullptr);
        auto* button = Transfer().Progress()->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("取消"));
        button->click();
    }
    MainMenu& Menu() { return f.window->Menu(); }
    ConfigTransfer& Transfer() { return Menu().Config(); }
    // Every value each progress dialog's bar takes, by the step it names,
    // from the moment the dialog is there; called as time goes on.
    void WatchProgress() {
        QProgressDialog* dialog = Transfer().Progress();
        if (!dialog || dialog == watched)
            return;
        watched = dialog;
        auto* bar = dialog->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        const auto note = [this, dialog](int v) {
            if (v >= 0)  // a new range resets the bar to -1 first
                progress[dialog->labelText()].push_back(v);
        };
        note(bar->value());
        QObject::connect(bar, &QProgressBar::valueChanged, dialog, note);
    }
    static std::vector<int> Steps(int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    }

    WindowFixture f;
    std::unique_ptr<ScriptedModule> module;
    QPointer<QProgressDialog> watched;
    std::map<QString, std::vector<int>> progress;
};

class ConfigTransferTest : public WithModule {};

TEST_F(ConfigTransferTest, SaveReadsEveryFieldIntoTheFileAndTheWindow) {
    Preset(0x003C + 2, 200);   // CH3 upper 20.0
    Preset(0x00C8 + 4, 0x42);  // CH5 4~20mA
    Preset(0x017C, 0xFFFB);    // CH1 calibration -5
    Preset(0x00DC, 0x11);      // sensor J
    const QString path = f.dir.filePath(QStringLiteral("module.json"));
    f.saveFileAnswer = path;
    Menu().SaveConfigAction()->trigger();
    EXPECT_TRUE(Transfer().Running());
    ASSERT_NE(Transfer().Progress(), nullptr);
    SettleUntil([&] { return !Transfer().Running(); });
    EXPECT_TRUE(f.boxes.empty()) << f.boxes[0].text.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = ConfigFromJson(file.readAll());
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(saved));
    EXPECT_EQ(std::get<ModuleConfig>(saved), ModuleNow());
    EXPECT_EQ(std::get<ModuleConfig>(saved).channels[2].upper, 200);
    EXPECT_EQ(f.MonitorLines().at(f.MonitorLines().size() - 2),
              QStringLiteral("模块配置已保存: ") + path);
    // One transaction at a time: seven reads, each after the last answer.
    EXPECT_EQ(module->requests, 7);
    // The window shows what was read (CH1's fields, CHx had no choice).
    Ui::frmMain& u = f.ui();
    EXPECT_EQ(u.fhGPRSaddr->text(), QStringLiteral("1"));
    EXPECT_EQ(u.bt->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(u.Array_type->currentText(), QStringLiteral("J"));
    EXPECT_EQ(u.CHx->currentText(), QStringLiteral("CH1"));
    EXPECT_EQ(u.just1->text(), QStringLiteral("-5"));
    EXPECT_EQ(u.Conversion_H->text(), QStringLiteral("100"));
    EXPECT_EQ(Transfer().Progress(), nullptr);
}

// The bar moves on with each of the seven reads, from 0 to all seven.
TEST_F(ConfigTransferTest, SaveProgressCountsEachReadFromNoneToAll) {
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("module.json"));
    Menu().SaveConfigAction()->trigger();
    ASSERT_NE(Transfer().Progress(), nullptr);
    EXPECT_EQ(Transfer().Progress()->maximum(), 7);
    SettleUntil([&] {
        WatchProgress();
        return !Transfer().Running();
    });
    EXPECT_EQ(progress[QStringLiteral("正在读取模块配置…")], Steps(0, 7));
    EXPECT_EQ(progress.size(), 1u);
}

// Stop bits and parity sit next to each other in the registers, the file and
// the window; distinct values in each show they are not taken for one another.
TEST_F(ConfigTransferTest, ParityAndStopBitsKeepTheirOwnPlacesBothWays) {
    Preset(0x0022, 1);  // stop 1.5
    Preset(0x0023, 2);  // EVEN
    const QString path = f.dir.filePath(QStringLiteral("line.json"));
    f.saveFileAnswer = path;
    Menu().SaveConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_TRUE(f.boxes.empty()) << f.boxes[0].text.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    file.close();
    EXPECT_NE(json.indexOf("\"stop\": \"1.5\""), -1) << json.toStdString();
    EXPECT_NE(json.indexOf("\"parity\": \"EVEN\""), -1) << json.toStdString();
    EXPECT_EQ(f.ui().usart_stop->currentText(), QStringLiteral("1.5"));
    EXPECT_EQ(f.ui().usart_PS->currentText(), QStringLiteral("EVEN"));

    // Back the other way round: ODD and 2.0, with the line settings ticked.
    ModuleConfig next = std::get<ModuleConfig>(ConfigFromJson(json));
    next.parity = 1;
    next.stop = 2;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ConfigToJson(next));
    file.close();
    f.openFileAnswer = path;
    QStringList rows;
    f.onDialog = [&rows](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ConfigChangesTable"));
        auto* line = dialog.findChild<QCheckBox*>(QStringLiteral("ConfigWithLine"));
        if (!table || !line)
            return int(QDialog::Rejected);
        for (int r = 0; r < table->rowCount(); ++r)
            rows << table->item(r, 0)->text() + " " + table->item(r, 1)->text() + " -> " +
                        table->item(r, 2)->text();
        line->setChecked(true);
        return int(QDialog::Accepted);
    };
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    EXPECT_EQ(rows, (QStringList{"line.stop 1.5 -> 2.0", "line.parity EVEN -> ODD"}));
    EXPECT_EQ(*module->module.Read(0x0022, 0x03, f.time.TickCount()), 2);
    EXPECT_EQ(*module->module.Read(0x0023, 0x03, f.time.TickCount()), 1);
    EXPECT_EQ(f.ui().usart_stop->currentText(), QStringLiteral("2.0"));
    EXPECT_EQ(f.ui().usart_PS->currentText(), QStringLiteral("ODD"));
}

// A second transfer never starts over the first, and none starts on a closed
// port: no file is asked for and nothing goes out.
TEST_F(ConfigTransferTest, StartsOnlyOnAnOpenPortAndOneAtATime) {
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("module.json"));
    f.openFileAnswer = f.saveFileAnswer;
    Transfer().SaveConfig();
    ASSERT_TRUE(Transfer().Running());
    ASSERT_EQ(f.fileDialogCaptions.size(), 1);
    Transfer().SaveConfig();
    Transfer().LoadConfig();
    EXPECT_EQ(f.fileDialogCaptions.size(), 1);
    EXPECT_TRUE(f.boxes.empty());
    SettleUntil([&] { return !Transfer().Running(); });
    EXPECT_EQ(module->requests, 7);

    f.ClosePort();
    f.boxes.clear();
    const std::size_t writes = WritesSoFar();
    for (const auto start : {&ConfigTransfer::SaveConfig, &ConfigTransfer::LoadConfig}) {
        (Transfer().*start)();
        ASSERT_EQ(f.boxes.size(), 1u);
        EXPECT_EQ(f.boxes[0].text, QStringLiteral("串口未打开!"));
        f.boxes.clear();
    }
    EXPECT_EQ(f.fileDialogCaptions.size(), 1);
    EXPECT_EQ(WritesSoFar(), writes);
    EXPECT_FALSE(Transfer().Running());
}

TEST_F(ConfigTransferTest, FailedOrCancelledReadSavesNothing) {
    const QString path = f.dir.filePath(QStringLiteral("module.json"));
    f.saveFileAnswer = path;
    // The module does not answer the read of the upper limits.
    module->filter = [](const Bytes& request, std::optional<Bytes> reply) {
        return IsReadOf(request, 0x003C) ? std::nullopt : reply;
    };
    Menu().SaveConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text,
              QStringLiteral("保存模块配置失败: 读取 CH1.upper … CH12.upper: 无应答"));
    EXPECT_FALSE(QFile::exists(path));

    // An exception reply names the module's refusal.
    module->filter = [](const Bytes& request, std::optional<Bytes> reply) {
        return IsReadOf(request, 0x00DC) ? std::optional(WithCRC({1, 0x83, 0x02})) : reply;
    };
    Menu().SaveConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_EQ(f.boxes.size(), 2u);
    EXPECT_TRUE(f.boxes[1].text.startsWith(
        QStringLiteral("保存模块配置失败: 读取 sensor_type: 模块拒绝 (异常码 2")))
        << f.boxes[1].text.toStdString();
    EXPECT_FALSE(QFile::exists(path));

    // Read but not writable where asked: said, and no file.
    module->filter = nullptr;
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("no/such/folder/module.json"));
    Menu().SaveConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_EQ(f.boxes.size(), 3u);
    EXPECT_TRUE(
        f.boxes[2].text.startsWith(QStringLiteral("保存模块配置失败: ") + f.saveFileAnswer));
    EXPECT_FALSE(QFile::exists(f.saveFileAnswer));
    f.boxes.pop_back();
    f.saveFileAnswer = path;

    // Cancelled after the first read: the read on the line finishes, no more go out.
    module->filter = nullptr;
    const int before = module->requests;
    Menu().SaveConfigAction()->trigger();
    SettleUntil([&] { return module->requests > before; });
    ASSERT_NE(Transfer().Progress(), nullptr);
    Cancel();
    SettleUntil([&] { return !Transfer().Running(); });
    Settle(3000);
    EXPECT_EQ(module->requests, before + 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(f.boxes.size(), 2u);
    EXPECT_TRUE(f.MonitorLines().contains(QStringLiteral("保存模块配置已取消")));
}

// A FIFO is neither saved onto nor opened: the window would wait in open()
// for a writer that never comes.
TEST_F(ConfigTransferTest, AFifoIsNeitherReplacedNorOpened) {
    const QString fifo = f.dir.filePath(QStringLiteral("module.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    f.saveFileAnswer = fifo;
    Menu().SaveConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    f.openFileAnswer = fifo;
    Menu().LoadConfigAction()->trigger();
    ASSERT_EQ(f.boxes.size(), 2u);
    EXPECT_EQ(f.boxes[0].text,
              QStringLiteral("保存模块配置失败: ") + fifo + QStringLiteral("\n不是普通文件"));
    EXPECT_EQ(f.boxes[1].text,
              QStringLiteral("无法打开配置文件: ") + fifo + QStringLiteral("\n不是普通文件"));
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_FALSE(Transfer().Running());
}

TEST_F(ConfigTransferTest, RefusedBeforeAnythingGoesOut) {
    const std::size_t writes = WritesSoFar();
    f.ui().Slaveaddr->setText(QStringLiteral("300"));
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("x.json"));
    Menu().SaveConfigAction()->trigger();
    ASSERT_EQ(f.boxes.size(), 1u);
    f.ui().Slaveaddr->setText(QStringLiteral("1"));

    struct Bad {
        const char* name;
        QByteArray text;
        const char* says;
    };
    ModuleConfig config;
    QByteArray good = ConfigToJson(config);
    const Bad files[] = {
        {"not JSON", "{\"format\": ", "第 1 行"},
        {"another version", QByteArray(good).replace("\"version\": 1", "\"version\": 9"),
         "version"},
        {"未知的键", QByteArray(good).replace("\"station\"", "\"stationn\""), "stationn"},
        {"value the module cannot take",
         QByteArray(good).replace("\"upper\": 100", "\"upper\": 5000"), "upper"},
        {"a key twice", QByteArray(good).replace("\"upper\": 100", "\"upper\": 77, \"upper\": 100"),
         "键重复: CH1.upper"},
        {"a value the register does not hold exactly",
         QByteArray(good).replace("\"upper\": 100", "\"upper\": 20.05"),
         "CH1.upper: 20.05 多于一位小数"},
        {"over 1 MiB", good + QByteArray(kMaxConfigFileSize, '\n'), "文件大于 1 MiB"},
        {"a long text", QByteArray(good).replace("\"0~5V\"", "\"" + QByteArray(50000, 'x') + "\""),
         "不是以下之一"},
        // In the window's language; the file's own key names name the field.
        {"baud as a number", QByteArray(good).replace("\"baud\": \"9600\"", "\"baud\": 9600"),
         "line.baud: 应为文本"},
    };
    for (const Bad& bad : files) {
        SCOPED_TRACE(bad.name);
        const QString path = f.dir.filePath(QString::fromLatin1(bad.name) + ".json");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bad.text);
        out.close();
        f.boxes.clear();
        f.openFileAnswer = path;
        Menu().LoadConfigAction()->trigger();
        ASSERT_EQ(f.boxes.size(), 1u);
        EXPECT_TRUE(f.boxes[0].text.startsWith(QStringLiteral("配置文件无效: ") + path));
        EXPECT_TRUE(f.boxes[0].text.contains(QString::fromUtf8(bad.says)))
            << f.boxes[0].text.toStdString();
        // Never more of the file than a short quote.
        EXPECT_LT(f.boxes[0].text.size(), path.size() + 200) << f.boxes[0].text.toStdString();
        EXPECT_FALSE(Transfer().Running());
    }
    EXPECT_EQ(WritesSoFar(), writes);
    // Closed port: the entries are off, and said so when reached anyway.
    f.ClosePort();
    EXPECT_FALSE(Menu().SaveConfigAction()->isEnabled());
    EXPECT_FALSE(Menu().LoadConfigAction()->isEnabled());
}

class LoadConfigTest : public WithModule {
  protected:
    // A file whose configuration differs from the module's defaults in three
    // channel fields, the sensor type and the baud rate.
    ModuleConfig FileConfig() {
        ModuleConfig next = ModuleNow();
        next.channels[0].upper = 200;
        next.channels[5].type = 5;  // 4~20mA
        next.channels[11].calibration = -3;
        next.sensorType = 2;  // K
        next.baud = 6;        // 19200
        return next;
    }
    void WriteFile(const ModuleConfig& config) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ConfigToJson(config));
        out.close();
        f.openFileAnswer = path;
    }
    // Answers the change summary: records its rows and ticks the line settings.
    void Answer(bool accept, bool withLine) {
        f.onDialog = [this, accept, withLine](QDialog& dialog) {
            auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ConfigChangesTable"));
            auto* line = dialog.findChild<QCheckBox*>(QStringLiteral("ConfigWithLine"));
            if (!table || !line)
                return int(QDialog::Rejected);
            rows.clear();
            for (int r = 0; r < table->rowCount(); ++r)
                rows << table->item(r, 0)->text() + " " + table->item(r, 1)->text() + " -> " +
                            table->item(r, 2)->text();
            lineOffered = line->isEnabled();
            line->setChecked(withLine);
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        };
    }
    QString path = f.dir.filePath(QStringLiteral("load.json"));
    QStringList rows;
    bool lineOffered = false;
};

TEST_F(LoadConfigTest, ShowsWhatChangesWritesItInOrderAndReadsItBack) {
    const ModuleConfig next = FileConfig();
    WriteFile(next);
    Answer(true, false);
    const std::size_t before = WritesSoFar();
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });

    EXPECT_EQ(rows, (QStringList{"CH1.upper 100 -> 20", "CH6.type 0~5V -> 4~20mA",
                                 "CH12.calibration 0 -> -3", "sensor_type PT100 -> K",
                                 "line.baud 9600 -> 19200"}));
    EXPECT_TRUE(lineOffered);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text,
              QStringLiteral("已写入 4 项, 共 4 项。\n读回: 全部与写入的值相符。"));
    ModuleConfig expected = next;
    expected.baud = kBaudIndex9600;  // line settings were not ticked
    EXPECT_EQ(ModuleNow(), expected);

    // The writes went in the restore order, each after the last answer, and
    // each group written was read back.
    std::vector<Bytes> frames;
    for (std::size_t i = before; i < f.serial.Writes().size(); ++i)
        frames.push_back(f.serial.Writes()[i].bytes);
    std::vector<std::uint16_t> writes;
    std::vector<std::uint16_t> readsAfter;
    bool writing = false;
    for (const Bytes& b : frames) {
        if (b[1] == 0x06) {
            writing = true;
            writes.push_back(static_cast<std::uint16_t>(b[2] << 8 | b[3]));
        } else if (writing) {
            readsAfter.push_back(static_cast<std::uint16_t>(b[2] << 8 | b[3]));
        }
    }
    EXPECT_EQ(writes, (std::vector<std::uint16_t>{0x003C, 0x00C8 + 5, 0x017C + 11, 0x00DC}));
    EXPECT_EQ(readsAfter, (std::vector<std::uint16_t>{0x00C8, 0x003C, 0x017C, 0x00DC}));
}

// Every field differs: the type and the enable of all twelve channels go as
// one function 10 block each, first, the rest one register at a time; the
// progress counts fields and every field is said, read back and reported.
TEST_F(LoadConfigTest, AFullConfigurationWritesTheTwoBlocksWholeAndTheRestSingly) {
    ModuleConfig next = ModuleNow();
    for (int ch = 0; ch < kChannelCount; ++ch) {
        ChannelConfig& c = next.channels[static_cast<std::size_t>(ch)];
        c.type = 5;  // 4~20mA
        c.enable = 1;
        c.upper = 200 + ch;
        c.lower = -10 - ch;
        c.calibration = ch < 6 ? ch - 6 : ch - 5;  // never the 0 it has
    }
    next.sensorType = 2;
    WriteFile(next);
    Answer(true, false);
    std::vector<int> progress;
    const std::size_t before = WritesSoFar();
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] {
        WatchProgress();
        if (Transfer().Progress() &&
            Transfer().Progress()->labelText() == QStringLiteral("正在写入模块配置…") &&
            (progress.empty() || progress.back() != Transfer().Progress()->value()))
            progress.push_back(Transfer().Progress()->value());
        return !Transfer().Running();
    });
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text,
              QStringLiteral("已写入 61 项, 共 61 项。\n读回: 全部与写入的值相符。"));
    EXPECT_EQ(ModuleNow(), next);

    std::vector<std::pair<int, std::uint16_t>> writes;  // function, register
    for (std::size_t i = before; i < f.serial.Writes().size(); ++i) {
        const Bytes& b = f.serial.Writes()[i].bytes;
        if (b[1] == 0x06 || b[1] == 0x10)
            writes.emplace_back(b[1], static_cast<std::uint16_t>(b[2] << 8 | b[3]));
    }
    ASSERT_EQ(writes.size(), 2u + 36u + 1u);
    EXPECT_EQ(writes[0], (std::pair<int, std::uint16_t>{0x10, 0x00C8}));
    EXPECT_EQ(writes[1].first, 0x10);
    for (std::size_t i = 2; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].first, 0x06) << i;
    EXPECT_EQ(writes.back().second, 0x00DC);
    // Past the two blocks, then one field at a time.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 61);
    EXPECT_TRUE(std::find(progress.begin(), progress.end(), 24) != progress.end());
    EXPECT_TRUE(std::find(progress.begin(), progress.end(), 25) != progress.end());
    // Exactly: each block at once, then one field after another up to all 61;
    // then each of the six groups read back.
    std::vector<int> written{0, 12};
    const std::vector<int> singly = Steps(24, 61);
    written.insert(written.end(), singly.begin(), singly.end());
    EXPECT_EQ(WithModule::progress[QStringLiteral("正在写入模块配置…")], written);
    EXPECT_EQ(WithModule::progress[QStringLiteral("正在读回写入的寄存器…")], Steps(0, 6));
    const QStringList lines = f.MonitorLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("已写入 CH12.type: 0~5V → 4~20mA")));
    EXPECT_TRUE(lines.contains(QStringLiteral("已写入 CH1.calibration: 0 → -6")));
}

// A block that goes out and gets no answer may have taken every field of it:
// all twelve are said as possibly written, none as not written.
TEST_F(LoadConfigTest, AnUnansweredBlockMayHaveWrittenAllItsFields) {
    ModuleConfig next = ModuleNow();
    for (ChannelConfig& c : next.channels)
        c.type = 5;
    next.channels[0].upper = 200;
    WriteFile(next);
    Answer(true, false);
    module->filter = [](const Bytes& request, std::optional<Bytes> reply) {
        return request[1] == 0x10 ? std::nullopt : reply;
    };
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_EQ(f.boxes.size(), 1u);
    QStringList types;
    for (int ch = 1; ch <= kChannelCount; ++ch)
        types << QStringLiteral("CH%1.type").arg(ch);
    EXPECT_TRUE(f.boxes[0].text.contains(QStringLiteral("已写入 0 项, 共 13 项。")))
        << f.boxes[0].text.toStdString();
    EXPECT_TRUE(f.boxes[0].text.contains(types.join(QStringLiteral(", "))))
        << f.boxes[0].text.toStdString();
    EXPECT_TRUE(f.boxes[0].text.contains(QStringLiteral("未写入: CH1.upper")))
        << f.boxes[0].text.toStdString();
}

TEST_F(LoadConfigTest, LineSettingsOnlyWhenTickedWithTheReminder) {
    WriteFile(FileConfig());
    Answer(true, true);
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("已写入 5 项, 共 5 项。\n读回: 全部与写入的值相符。\n"
                                              "通信参数在模块重启后生效。"));
    // Stored, and taken at the next restart.
    EXPECT_EQ(module->module.Stored().baudIndex, 6);
    EXPECT_EQ(module->module.Active().baudIndex, kBaudIndex9600);
}

TEST_F(LoadConfigTest, NothingDiffersOrTheOperatorSaysNo) {
    WriteFile(ModuleNow());
    const std::size_t before = WritesSoFar();
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("模块配置与文件相同, 无需写入。"));
    EXPECT_TRUE(f.dialogTitles.isEmpty());

    WriteFile(FileConfig());
    Answer(false, false);
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    EXPECT_EQ(f.dialogTitles, QStringList{QStringLiteral("载入模块配置")});
    EXPECT_EQ(f.boxes.size(), 1u);
    for (std::size_t i = before; i < f.serial.Writes().size(); ++i)
        EXPECT_EQ(f.serial.Writes()[i].bytes[1], 0x03) << "only reads";
}

TEST_F(LoadConfigTest, CancelStopsAfterTheCurrentWriteAndSaysWhatWasWritten) {
    WriteFile(FileConfig());
    Answer(true, true);
    int writes = 0;
    module->filter = [&](const Bytes& request, std::optional<Bytes> reply) {
        if (request[1] == 0x06 && ++writes == 2)
            Cancel();  // while the second write is on the line
        return reply;
    };
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    EXPECT_EQ(writes, 2);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, QStringLiteral("写入已取消。\n已写入 2 项, 共 5 项。\n"
                                              "未写入: CH12.calibration, sensor_type, line.baud\n"
                                              "读回: 全部与写入的值相符。"));
    EXPECT_EQ(ModuleNow().channels[0].upper, 200);
    EXPECT_EQ(ModuleNow().channels[11].calibration, 0);
    EXPECT_TRUE(f.MonitorLines().contains(QStringLiteral("已写入 CH1.upper: 100 → 20")));
}

TEST_F(LoadConfigTest, AWriteThatFailsOrDoesNotReadBackIsReported) {
    WriteFile(FileConfig());
    Answer(true, false);
    // CH1.upper is echoed but the module keeps its old value; the sensor
    // type write is refused.
    module->filter = [&](const Bytes& request, std::optional<Bytes> reply) {
        if (request[1] == 0x06 && request[3] == 0x3C) {
            Preset(0x003C, 100);
        }
        if (request[1] == 0x06 && request[3] == 0xDC)
            return std::optional(WithCRC({1, 0x86, 0x04}));
        return reply;
    };
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_TRUE(
        f.boxes[0].text.startsWith(QStringLiteral("写入 sensor_type 失败: 模块拒绝 (异常码 4")))
        << f.boxes[0].text.toStdString();
    EXPECT_TRUE(f.boxes[0].text.contains(QStringLiteral("已写入 3 项, 共 4 项。")));
    EXPECT_TRUE(f.boxes[0].text.contains(QStringLiteral("未写入: sensor_type")));
    EXPECT_TRUE(
        f.boxes[0].text.contains(QStringLiteral("读回不符: CH1.upper 写入 20, 读回 100 (0x0064)")))
        << f.boxes[0].text.toStdString();
    EXPECT_EQ(f.boxes[0].icon, MsgIcon::Warning);
}

TEST_F(LoadConfigTest, APortLostMidWaySaysWhatWasWritten) {
    WriteFile(FileConfig());
    Answer(true, false);
    int writes = 0;
    module->filter = [&](const Bytes& request, std::optional<Bytes> reply) {
        // The adapter is pulled while the second write is on the line.
        return request[1] == 0x06 && ++writes == 2 ? std::nullopt : reply;
    };
    Menu().LoadConfigAction()->trigger();
    SettleUntil([&] { return writes == 2; });
    f.serial.RemovePort(3);
    SettleUntil([&] { return !Transfer().Running(); });
    EXPECT_FALSE(f.window->session().comm().PortOpen());
    ASSERT_EQ(f.boxes.size(), 1u);
    // The second write was on the line when the port went: the module took it.
    EXPECT_EQ(f.boxes[0].text,
              QStringLiteral("写入 CH6.type 失败: 串口已断开\n已写入 1 项, 共 4 项。\n"
                             "可能已写入 (已发出, 未得到应答, 现值未知): CH6.type\n"
                             "未写入: CH12.calibration, sensor_type\n"
                             "读回失败 (串口未打开): 写入的值未经确认。"));
    EXPECT_EQ(ModuleNow().channels[5].type, 5);  // 4~20mA
    EXPECT_EQ(Transfer().Progress(), nullptr);
}

// A write that goes out without an answer may have taken: it is listed as
// such, its change is unknown, and the window shows no old value for it.
TEST_F(LoadConfigTest, AWriteWithoutAnAnswerIsNeitherWrittenNorNotWritten) {
    const struct {
        const char* name;
        std::function<std::optional<Bytes>(const Bytes& request)> reply;  // to CH6.type's write
        bool takes;  // the module keeps the new type
        const char* line;
    } rows[] = {
        {"no echo", [](const Bytes&) { return std::optional<Bytes>(); }, true,
         "可能已写入 (已发出, 未得到应答, 现值未知): CH6.type\n未写入: CH12.calibration, "
         "sensor_type"},
        {"a damaged echo",
         [](const Bytes& request) {
             Bytes echo = request;
             echo.back() ^= 0xFF;
             return std::optional(echo);
         },
         true,
         "可能已写入 (已发出, 未得到应答, 现值未知): CH6.type\n未写入: CH12.calibration, "
         "sensor_type"},
        {"refused",
         [](const Bytes&) {
             return std::optional(WithCRC({1, 0x86, 0x03}));
         },
         false, "未写入: CH6.type, CH12.calibration, sensor_type"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Preset(0x00C8 + 5, kAnalogTypeCodes[0]);  // CH6 at 0~5V
        Preset(0x003C, 1000);
        f.boxes.clear();
        WriteFile(FileConfig());
        Answer(true, false);
        module->filter = [&](const Bytes& request, std::optional<Bytes> reply) {
            if (request[1] == 0x06 && request[3] == 0xCD) {
                if (!row.takes)
                    Preset(0x00CD, kAnalogTypeCodes[0]);
                return row.reply(request);
            }
            return reply;
        };
        f.ui().CHx->setCurrentIndex(5);
        const QString unknownLine = QStringLiteral("可能已写入 CH6.type: 0~5V → 未知");
        const auto saidUnknown = [&] { return f.MonitorLines().filter(unknownLine).size(); };
        const auto before = saidUnknown();
        Menu().LoadConfigAction()->trigger();
        SettleUntil([&] { return !Transfer().Running(); });
        module->filter = nullptr;
        ASSERT_EQ(f.boxes.size(), 1u);
        EXPECT_TRUE(f.boxes[0].text.contains(QString::fromUtf8(row.line)))
            << f.boxes[0].text.toStdString();
        EXPECT_TRUE(f.boxes[0].text.contains(QStringLiteral("已写入 1 项, 共 4 项。")));
        // What the report says of CH6.type is what the module holds, or may hold.
        EXPECT_EQ(ModuleNow().channels[5].type == 5, row.takes);
        EXPECT_EQ(saidUnknown() - before, row.takes ? 1 : 0);
        EXPECT_EQ(f.ui().Analog_type1->currentIndex(), row.takes ? -1 : 0);
        // The write before it read back as written and shows its new value.
        EXPECT_EQ(f.ui().CHx->currentIndex(), 5);
    }
}

class ContinuousReadingTest : public WithModule {
  protected:
    void StartAt(int ms) {
        f.onDialog = [ms](QDialog& dialog) {
            auto* ask = qobject_cast<QInputDialog*>(&dialog);
            if (!ask)
                return int(QDialog::Rejected);
            ask->setIntValue(ms);
            return int(QDialog::Accepted);
        };
        Menu().ContinuousReadAction()->setChecked(true);
    }
    // Ticks of the read-all frames sent so far.
    std::vector<std::uint32_t> ReadAllTicks() const {
        std::vector<std::uint32_t> ticks;
        for (const auto& w : f.serial.Writes())
            if (IsReadOf(w.bytes, 0x0028) && w.bytes[5] == 12)
                ticks.push_back(w.tick);
        return ticks;
    }
};

TEST_F(ContinuousReadingTest, RepeatsReadAllAtTheIntervalAndRemembersIt) {
    EXPECT_EQ(StoredReadInterval(f.services), 1000);
    StartAt(1500);
    EXPECT_TRUE(f.window->session().Continuous().Running());
    EXPECT_EQ(f.Stored(kConfigReadIntervalKey), QStringLiteral("1500"));
    Settle(6010);
    const auto ticks = ReadAllTicks();
    ASSERT_EQ(ticks.size(), 5u);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 1500u);
    EXPECT_EQ(Menu().History().Rows().size(), 4u);  // the fifth is still on its way

    Menu().ContinuousReadAction()->setChecked(false);
    Settle(5000);
    EXPECT_EQ(ReadAllTicks().size(), 5u);
    EXPECT_EQ(Menu().History().Rows().size(), 5u);
    EXPECT_FALSE(f.ui().CH12->text().trimmed().isEmpty());
}

// 100 ms is the shortest interval: the dialog, the stored setting and Start
// each take it, and none takes 99 (nor an hour and a millisecond).
TEST_F(ContinuousReadingTest, TakesTheShortestIntervalAndNothingShorter) {
    const struct {
        const char* stored;
        int taken;
    } stored[] = {{"100", 100}, {"99", 1000}, {"3600000", 3600000}, {"3600001", 1000}};
    for (const auto& row : stored) {
        f.store->setValue(QLatin1String(kConfigReadIntervalKey), QString::fromLatin1(row.stored));
        EXPECT_EQ(StoredReadInterval(f.services), row.taken) << row.stored;
    }
    int lowest = -1;
    int highest = -1;
    f.onDialog = [&](QDialog& dialog) {
        auto* ask = qobject_cast<QInputDialog*>(&dialog);
        if (!ask)
            return int(QDialog::Rejected);
        lowest = ask->intMinimum();
        highest = ask->intMaximum();
        ask->setIntValue(99);
        return int(QDialog::Accepted);
    };
    Menu().ContinuousReadAction()->setChecked(true);
    EXPECT_EQ(lowest, 100);
    EXPECT_EQ(highest, 3600000);
    ASSERT_TRUE(f.window->session().Continuous().Running());
    EXPECT_EQ(f.window->session().Continuous().IntervalMs(), 100);
    EXPECT_EQ(f.Stored(kConfigReadIntervalKey), QStringLiteral("100"));
    // At the shortest interval every read still keeps it on the fast lane.
    Settle(1010);
    const auto ticks = ReadAllTicks();
    ASSERT_EQ(ticks.size(), 11u);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 100u) << i;
    f.window->session().Continuous().Start(99);
    EXPECT_EQ(f.window->session().Continuous().IntervalMs(), 100);
    Menu().ContinuousReadAction()->setChecked(false);
}

TEST_F(ContinuousReadingTest, NeverAheadOfTheCycleAndOtherCommandsGoThrough) {
    StartAt(100);
    Settle(10);
    f.ui().Command8->click();  // 读取CH1, queued behind the read on the line
    Settle(3000);
    const auto ticks = ReadAllTicks();
    ASSERT_GE(ticks.size(), 3u);
    // Each read waits for the answer to the one before and keeps the
    // interval; the click between the first two takes the buttons' timing.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ticks[i - 1], 100u);
    EXPECT_GE(ticks[1] - ticks[0], 400u);
    // The click went out second, right after the first read's answer.
    std::vector<int> order;
    for (const auto& w : f.serial.Writes())
        if (w.bytes[1] == 0x03 && (w.bytes[2] << 8 | w.bytes[3]) == 0x28)
            order.push_back(w.bytes[5]);
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], 12);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 12);
    EXPECT_EQ(f.window->session().cycle().Waiting(), 0u);
}

TEST_F(ContinuousReadingTest, HoldsOffWhileAConfigurationIsRead) {
    StartAt(100);
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("module.json"));
    Menu().SaveConfigAction()->trigger();
    SettleUntil([&] { return !Transfer().Running(); });
    Settle(1000);
    EXPECT_TRUE(QFile::exists(f.saveFileAnswer));
    // The seven reads of the configuration follow each other with no read of
    // the channels between them.
    std::vector<int> kinds;  // 1: configuration, 0: channels
    for (const auto& w : f.serial.Writes())
        kinds.push_back(IsReadOf(w.bytes, 0x0028) ? 0 : 1);
    const auto first = std::find(kinds.begin(), kinds.end(), 1);
    ASSERT_NE(first, kinds.end());
    EXPECT_EQ(std::count(first, first + 7, 1), 7);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 1), 7);
    EXPECT_GT(std::count(first + 7, kinds.end(), 0), 0) << "reading goes on afterwards";
}

TEST_F(ContinuousReadingTest, StopsWhenThePortIsLostOrClosed) {
    StartAt(1000);
    Settle(1500);
    f.serial.RemovePort(3);
    Settle(1500);
    EXPECT_FALSE(f.window->session().comm().PortOpen());
    EXPECT_FALSE(f.window->session().Continuous().Running());
    EXPECT_FALSE(Menu().ContinuousReadAction()->isChecked());
    EXPECT_FALSE(Menu().ContinuousReadAction()->isEnabled());
    const std::size_t sent = WritesSoFar();
    Settle(3000);
    EXPECT_EQ(WritesSoFar(), sent);

    // Back, reopened, started again, then closed by the operator.
    f.serial.AddPort(3);
    ASSERT_TRUE(f.OpenPort(3));
    StartAt(1000);
    EXPECT_TRUE(f.window->session().Continuous().Running());
    f.ClosePort();
    EXPECT_FALSE(f.window->session().Continuous().Running());
    EXPECT_FALSE(Menu().ContinuousReadAction()->isChecked());
}

TEST_F(ContinuousReadingTest, CancelledDialogOrRefusedReadDoNotRun) {
    f.onDialog = nullptr;  // the interval dialog is cancelled
    Menu().ContinuousReadAction()->setChecked(true);
    EXPECT_FALSE(Menu().ContinuousReadAction()->isChecked());
    EXPECT_FALSE(f.window->session().Continuous().Running());

    // 读取所有 refuses a station it cannot take: one box, and it stops.
    f.ui().Slaveaddr->setText(QStringLiteral("abc"));
    StartAt(1000);
    Settle(3000);
    EXPECT_EQ(f.boxes.size(), 1u);
    EXPECT_FALSE(f.window->session().Continuous().Running());
    EXPECT_FALSE(Menu().ContinuousReadAction()->isChecked());
}

}  // namespace
}  // namespace velq

namespace velq {
namespace {

// Station 0 is every module on a bus: both transfers say so and go on only
// when the operator confirms, the load with 取消 as its default.
TEST_F(ConfigTransferTest, BroadcastStationIsConfirmedFirst) {
    struct Row {
        bool load;
        bool confirm;
        const char* text;
    };
    const Row rows[] = {
        {false, false, "站地址为0 (广播): 总线上的每个模块都会应答"},
        {false, true, "站地址为0 (广播): 总线上的每个模块都会应答"},
        {true, false, "站地址为0 (广播): 总线上的每个模块都会被写入"},
        {true, true, "站地址为0 (广播): 总线上的每个模块都会被写入"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.load ? "load" : "save") + (row.confirm ? ", go on" : ""));
        f.ui().Slaveaddr->setText(QStringLiteral("0"));
        QString said, defaultButton;
        f.onDialog = [&](QDialog& dialog) {
            if (dialog.objectName() != QLatin1String("BroadcastConfirm"))
                return int(QDialog::Rejected);
            if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("BroadcastText")))
                said = label->text();
            for (auto* b : dialog.findChildren<QPushButton*>())
                if (b->isDefault())
                    defaultButton = b->text();
            return int(row.confirm ? QDialog::Accepted : QDialog::Rejected);
        };
        f.fileDialogCaptions.clear();
        f.saveFileAnswer = f.dir.filePath(QStringLiteral("broadcast.json"));
        f.openFileAnswer.clear();
        const std::size_t before = WritesSoFar();
        (row.load ? Menu().LoadConfigAction() : Menu().SaveConfigAction())->trigger();
        SettleUntil([&] { return !Transfer().Running(); });
        EXPECT_EQ(said, QString::fromUtf8(row.text));
        EXPECT_EQ(defaultButton, row.load ? QStringLiteral("取消") : QStringLiteral("继续"));
        if (row.confirm) {
            // A confirmed load goes on to its file; no file chosen, nothing written.
            EXPECT_EQ(f.fileDialogCaptions,
                      QStringList{row.load ? QStringLiteral("载入模块配置 (站地址 0)")
                                           : QStringLiteral("保存模块配置 (站地址 0)")});
            if (!row.load) {
                EXPECT_GT(WritesSoFar(), before);
            }
        } else {
            EXPECT_TRUE(f.fileDialogCaptions.isEmpty()) << "nothing asked after a no";
            EXPECT_EQ(WritesSoFar(), before) << "nothing on the line";
            EXPECT_TRUE(f.MonitorLines()
                            .join(QLatin1Char('\n'))
                            .contains(QStringLiteral("已取消: 站地址为0")));
        }
    }
    // Any other station goes straight on, and the dialog names it.
    f.ui().Slaveaddr->setText(QStringLiteral("7"));
    f.onDialog = nullptr;
    f.fileDialogCaptions.clear();
    f.saveFileAnswer.clear();
    Menu().SaveConfigAction()->trigger();
    EXPECT_EQ(f.fileDialogCaptions, QStringList{QStringLiteral("保存模块配置 (站地址 7)")});
}

}  // namespace
}  // namespace velq
