// The window in each language it speaks, set up as the program sets it up:
// English from the translation built into the program, Chinese (the
// program's own texts, with Qt's in Chinese) for zh and C. The same clicks
// give the texts of the language chosen in each place the operator reads one.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <ostream>

#include "app/MainMenu.h"
#include "app/Startup.h"
#include "app/StatusBar.h"
#include "app/frmSplash.h"
#include "config/SystemSettings.h"
#include "i18n/Language.h"
#include "modbus/FrameCodec.h"
#include "tests/support/ScriptedModule.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

constexpr int kPort = 3;

// The translators a test installs, gone with it (a translator removes itself
// when deleted), so the tests after it see the program's own texts.
class InstalledLanguage {
  public:
    explicit InstalledLanguage(UiLanguage language) {
        QCoreApplication& app = *QCoreApplication::instance();
        const QList<QTranslator*> before = app.findChildren<QTranslator*>();
        ok = InstallTranslations(app, language, QtTexts::FollowLanguage);
        for (QTranslator* t : app.findChildren<QTranslator*>())
            if (!before.contains(t))
                m_added << t;
    }
    ~InstalledLanguage() { qDeleteAll(m_added); }
    InstalledLanguage(const InstalledLanguage&) = delete;
    InstalledLanguage& operator=(const InstalledLanguage&) = delete;
    bool ok = false;

  private:
    QList<QTranslator*> m_added;
};

struct LanguageTexts {
    const char* name;
    UiLanguage language;
    const char* windowTitle;
    const char* appTitle;  // of message boxes that name none
    const char* portClosed;
    const char* notOpen;
    const char* aboutEntry;
    const char* qtOk;  // Qt's own button
    const char* noAnswer;
    const char* noAnswerStatus;
    const char* crcLine;
    const char* crcStatus;
    const char* readStatus;
    const char* errorMark;
    const char* received;
    const char* detectionEnd;
    const char* detectionDone;
    const char* splashFrame;
    const char* splashLabel;
};

void PrintTo(const LanguageTexts& t, std::ostream* os) {
    *os << t.name;
}

const LanguageTexts kChinese{"Chinese",
                             UiLanguage::Chinese,
                             "VELQ 调试软件 https://www.velq.example",
                             "VELQ 调试软件",
                             "已关闭",
                             "串口未打开!",
                             "关于(&A)",
                             "确定",
                             "无应答: ",
                             "无应答",
                             "校验错误, 已丢弃: ",
                             "校验错误",
                             "CH1 已读取",
                             "错误",
                             "接收: ",
                             "完成检测: COM-3, 波特率 = 9600, 通讯超时",
                             "未找到模块",
                             "版权信息",
                             "VELQ 变送模块调试软件 Vantrel V1.0"};

const LanguageTexts kEnglish{"English",
                             UiLanguage::English,
                             "VELQ Configuration Tool https://www.velq.example",
                             "VELQ Configuration Tool",
                             "Closed",
                             "Serial port not open!",
                             "&About",
                             "OK",
                             "No answer: ",
                             "No answer",
                             "CRC error, dropped: ",
                             "CRC error",
                             "CH1 read",
                             "Error",
                             "Received: ",
                             "Detection done: COM-3, baud rate = 9600, no answer (time-out)",
                             "No module found",
                             "Copyright",
                             "VELQ transmitter configuration tool Vantrel V1.0"};

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class WindowLanguage : public ::testing::TestWithParam<LanguageTexts> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(language.ok) << "translation missing for " << GetParam().name;
        // As the program does once the language is chosen.
        TranslateDefaults(f.services.system, f.store.get());
        f.Load({kPort});
        f.ui().Slaveaddr->setText(QStringLiteral("1"));
    }

    // The monitor's lines from `from` on, without the empty one after the last CR LF.
    QStringList LinesFrom(int from) const {
        QStringList all = f.MonitorLines();
        all.removeLast();
        return all.mid(from);
    }
    int LineCount() const { return static_cast<int>(f.MonitorLines().size()) - 1; }

    InstalledLanguage language{GetParam().language};
    WindowFixture f;
};

TEST_P(WindowLanguage, TitleMenuStatusBarAndAMessageBox) {
    const LanguageTexts& t = GetParam();
    EXPECT_EQ(f.window->windowTitle(), Q(t.windowTitle));
    EXPECT_EQ(f.window->Menu().AboutAction()->text(), Q(t.aboutEntry));
    EXPECT_EQ(f.window->Status().PortText(), Q(t.portClosed));

    // A read with the port closed.
    f.ui().Command8->click();
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, Q(t.notOpen));
    EXPECT_EQ(f.boxes[0].title, Q(t.appTitle));

    // Qt's own texts follow the language: the about box's button.
    QString ok;
    f.onDialog = [&ok](QDialog& dialog) {
        if (const auto* buttons = dialog.findChild<QDialogButtonBox*>())
            if (const QPushButton* b = buttons->button(QDialogButtonBox::Ok))
                ok = b->text().remove(QLatin1Char('&'));
        return int(QDialog::Rejected);
    };
    f.window->Menu().AboutAction()->trigger();
    EXPECT_EQ(ok, Q(t.qtOk));
}

TEST_P(WindowLanguage, FailedAndAnsweredRequestsInMonitorAndStatusBar) {
    const LanguageTexts& t = GetParam();
    ScriptedModule module(f, kPort);
    ASSERT_TRUE(f.OpenPort(kPort));

    // Silence.
    module.filter = [](const Bytes&, std::optional<Bytes>) { return std::optional<Bytes>(); };
    int from = LineCount();
    f.ui().Command8->click();
    f.Advance(2500);
    EXPECT_EQ(LinesFrom(from).mid(2),
              (QStringList{Q(t.noAnswer), QStringLiteral("01 03 00 28 00 01 04 02")}));
    EXPECT_EQ(f.window->Status().LastOutcome(), Q(t.noAnswerStatus));

    // A reply whose check bytes are wrong.
    module.filter = [](const Bytes&, std::optional<Bytes> reply) {
        if (reply)
            reply->back() ^= 0xFF;
        return reply;
    };
    from = LineCount();
    f.ui().Command8->click();
    f.Advance(1500);
    const QStringList crc = LinesFrom(from);
    ASSERT_EQ(crc.size(), 4) << crc.join('\n').toStdString();
    EXPECT_EQ(crc[2], Q(t.crcLine));
    EXPECT_EQ(f.window->Status().LastOutcome(), Q(t.crcStatus));

    // The module's error mark for a channel it cannot measure.
    module.filter = [](const Bytes&, std::optional<Bytes>) {
        return std::optional<Bytes>(WithCRC({0x01, 0x03, 0x02, 0xF8, 0x00}));
    };
    from = LineCount();
    f.ui().Command8->click();
    f.Advance(1500);
    const QStringList answered = LinesFrom(from);
    ASSERT_EQ(answered.size(), 4) << answered.join('\n').toStdString();
    EXPECT_EQ(answered[2], Q(t.received));
    EXPECT_EQ(f.ui().CH1->text(), Q(t.errorMark));
    EXPECT_EQ(f.window->Status().LastOutcome(), Q(t.readStatus));
    EXPECT_EQ(f.boxes.size(), 0u);
}

// A detection over a port where nothing answers.
TEST_P(WindowLanguage, DetectionLines) {
    const LanguageTexts& t = GetParam();
    f.window->StartDetection();
    f.Advance(120000);
    const QStringList lines = LinesFrom(0);
    EXPECT_TRUE(lines.contains(Q(t.detectionEnd))) << lines.join('\n').toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back(), Q(t.detectionDone));
}

TEST_P(WindowLanguage, SplashTextsFitTheirPlaces) {
    const LanguageTexts& t = GetParam();
    frmSplash splash(f.services, {});
    EXPECT_EQ(splash.windowTitle(), Q(t.appTitle));
    EXPECT_EQ(splash.frame1().title(), Q(t.splashFrame));
    const QLabel& label = splash.label1();
    EXPECT_EQ(label.text(), Q(t.splashLabel));
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(label.text()), label.width());
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowLanguage, ::testing::Values(kChinese, kEnglish),
                         [](const auto& info) { return std::string(info.param.name); });

// The title of message boxes: the program's own follows the language, one
// the settings file sets stays as it is set.
TEST(WindowLanguageTitle, OwnTitleFromTheSettingsStays) {
    struct Case {
        const char* stored;  // nullptr: not set
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {nullptr, "VELQ Configuration Tool", "VELQ 调试软件"},
        {"   ", "VELQ Configuration Tool", "VELQ 调试软件"},
        {"模块调试", "模块调试", "模块调试"},
        {"VELQ 调试软件", "VELQ 调试软件", "VELQ 调试软件"},
    };
    for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
        const InstalledLanguage installed(language);
        ASSERT_TRUE(installed.ok);
        for (const Case& c : cases) {
            QTemporaryDir dir;
            QSettings store(dir.filePath(QStringLiteral("velq.conf")), QSettings::IniFormat);
            if (c.stored)
                store.setValue(QStringLiteral("System/AppTitle"), Q(c.stored));
            SystemSettings system = SystemSettings::Load(store);
            TranslateDefaults(system, &store);
            EXPECT_EQ(system.AppTitle, Q(language == UiLanguage::English ? c.english : c.chinese))
                << (c.stored ? c.stored : "(not set)");
        }
    }
}

}  // namespace
}  // namespace velq
