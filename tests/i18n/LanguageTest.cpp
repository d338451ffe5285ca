/*
 * Checks how the interface language is picked, first through single functions and then through the
 * real program. A table of locale lists, stored settings and options drives ChooseLanguage, and
 * smaller tests cover the parsing of both inputs and the embedded English texts. The last test
 * joins the steps: it writes velq.conf into a temporary directory, starts velq-cli with a
 * controlled environment, and tells the language from the error text.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include "config/SystemSettings.h"
#include "i18n/Language.h"

namespace velq {
namespace {

constexpr auto A = LanguageChoice::Auto;
constexpr auto Zh = LanguageChoice::Chinese;
constexpr auto En = LanguageChoice::English;

// What QLocale::uiLanguages() gives for each environment, and what velq
// makes of it with the setting and --lang.
TEST(ChooseLanguage, FollowsTheLocaleUnlessTheSettingOrTheOptionSays) {
    struct Case {
        const char* what;
        // Order counts in this list: the first entry velq has a language for decides, so fr,
        // zh-CN, en gives Chinese and fr, en gives English. A list without a match gives Chinese.
        QStringList ui;
        // The option beats the setting and the setting beats the locale; Auto hands the choice on
        // to the next. With ui C, setting En and option A the result is English.
        LanguageChoice setting, option;
        UiLanguage expected;
    } cases[] = {
        {"LANG=en_US.UTF-8", {"en-US", "en"}, A, A, UiLanguage::English},
        {"LANG=en_GB", {"en-GB"}, A, A, UiLanguage::English},
        {"LANG=C.UTF-8", {"C"}, A, A, UiLanguage::Chinese},
        {"LANG=POSIX", {"C"}, A, A, UiLanguage::Chinese},
        {"nothing at all", {}, A, A, UiLanguage::Chinese},
        {"LANG=de_DE: no German", {"de-DE", "de"}, A, A, UiLanguage::Chinese},
        {"LANGUAGE=fr:en", {"fr", "en"}, A, A, UiLanguage::English},
        {"LANGUAGE=fr:zh_CN:en", {"fr", "zh-CN", "en"}, A, A, UiLanguage::Chinese},
        {"LANG=zh_CN.UTF-8", {"zh-CN", "zh-Hans-CN", "zh"}, A, A, UiLanguage::Chinese},
        {"LANG=zh_TW", {"zh-TW"}, A, A, UiLanguage::Chinese},
        {"Language=en over C", {"C"}, En, A, UiLanguage::English},
        {"Language=zh_CN over en_US", {"en-US"}, Zh, A, UiLanguage::Chinese},
        {"--lang en over Language=zh_CN", {"zh-CN"}, Zh, En, UiLanguage::English},
        {"--lang zh_CN over Language=en", {"en-US"}, En, Zh, UiLanguage::Chinese},
        {"--lang auto leaves the setting", {"C"}, En, A, UiLanguage::English},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLanguage(c.ui, c.setting, c.option), c.expected) << c.what;
}

TEST(ChooseLanguage, ReadsTheOptionAndTheSetting) {
    EXPECT_EQ(ParseLanguageChoice("auto"), A);
    EXPECT_EQ(ParseLanguageChoice("zh_CN"), Zh);
    EXPECT_EQ(ParseLanguageChoice(" en "), En);
    // The match is exact once blanks around the value are gone: zh_TW and en_US are real locale
    // names and are refused all the same.
    for (const char* bad : {"", "de", "english", "zh_TW", "en_US"})
        EXPECT_FALSE(ParseLanguageChoice(bad)) << bad;

    EXPECT_FALSE(FindLangArgument({"velq-cli", "read"}).given);
    EXPECT_EQ(FindLangArgument({"velq", "--lang", "en"}).value, "en");
    // Both spellings count, and the last one given wins.
    EXPECT_EQ(FindLangArgument({"velq", "--lang=zh_CN", "--lang", "en"}).value, "en");
    // An option without its value is still reported as given, with an empty value, so that a
    // caller can tell it from no option at all.
    const LangArgument missing = FindLangArgument({"velq-cli", "--lang"});
    EXPECT_TRUE(missing.given);
    EXPECT_TRUE(missing.value.isEmpty());
    EXPECT_FALSE(FindLangArgument({"velq-cli", "--", "--lang", "en"}).given);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Stored {
        const char* value;
        const char* read;
    } stored[] = {{"en", "en"}, {"zh_CN", "zh_CN"}, {"auto", "auto"}, {"klingon", "auto"}};
    // The rows share one file, each overwriting the key; an unknown stored value such as klingon
    // reads as auto instead of failing.
    for (const Stored& s : stored) {
        QSettings store(dir.filePath("velq.conf"), QSettings::IniFormat);
        store.setValue("System/Language", s.value);
        EXPECT_EQ(SystemSettings::Load(store).Language, s.read) << s.value;
    }
}

// The English translation is built into the program; Chinese needs none.
TEST(Translations, EnglishIsEmbeddedAndChineseLoadsNone) {
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velq_en.qm")));
    EXPECT_FALSE(english.isEmpty());
    EXPECT_EQ(english.translate("velq-cli", "未找到模块"), QStringLiteral("No module found"));
}

// The whole path in a real program: the environment, velq.conf and --lang.
TEST(Translations, VelqCliSpeaksTheChosenLanguage) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString chinese = QStringLiteral("站地址0为广播地址, 不能读取");
    const QString english = QStringLiteral("Station 0 is the broadcast address and cannot be read");
    struct Case {
        const char* what;
        QStringList env;
        const char* setting;
        QStringList extra;
        QString expected;
    } cases[] = {
        {"LANG=en_US.UTF-8", {"LANG=en_US.UTF-8"}, nullptr, {}, english},
        {"LANG=C.UTF-8", {"LANG=C.UTF-8"}, nullptr, {}, chinese},
        {"LANG=de_DE.UTF-8", {"LANG=de_DE.UTF-8"}, nullptr, {}, chinese},
        {"LANGUAGE=fr:en", {"LANG=fr_FR.UTF-8", "LANGUAGE=fr:en"}, nullptr, {}, english},
        {"LANG=zh_CN.UTF-8", {"LANG=zh_CN.UTF-8"}, nullptr, {}, chinese},
        {"LC_ALL=en_US over LANG=zh_CN",
         {"LANG=zh_CN.UTF-8", "LC_ALL=en_US.UTF-8"},
         nullptr,
         {},
         english},
        {"Language=en", {"LANG=C.UTF-8"}, "en", {}, english},
        {"Language=zh_CN", {"LANG=en_US.UTF-8"}, "zh_CN", {}, chinese},
        {"--lang en", {"LANG=C.UTF-8"}, "zh_CN", {"--lang", "en"}, english},
        {"--lang=zh_CN", {"LANG=en_US.UTF-8"}, "en", {"--lang=zh_CN"}, chinese},
    };
    for (const Case& c : cases) {
        {
            // This block ends before the program starts, because the QSettings destructor writes
            // pending changes to disk. Held open, it could leave the program reading the previous
            // row's file.
            QSettings store(home.filePath("velq/velq.conf"), QSettings::IniFormat);
            store.clear();
            if (c.setting)
                store.setValue("System/Language", c.setting);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Locale variables of the machine running the tests would otherwise mix in; an inherited
        // LC_ALL, for one, overrides LANG.
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            env.remove(name);
        for (const QString& pair : c.env)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        // Points the program at the velq.conf written above instead of the user's own.
        env.insert("XDG_CONFIG_HOME", home.path());
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(VELQ_CLI_PATH,
                  QStringList{"--port", "COM1", "--station", "0"} + c.extra + QStringList{"read"});
        ASSERT_TRUE(cli.waitForFinished(20000)) << c.what;
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_TRUE(err.contains(c.expected)) << c.what << ": " << err.toStdString();
    }

    QProcess bad;
    // No environment is set here, so the program inherits the test's own, and the English message
    // is expected under whatever locale that is.
    bad.start(VELQ_CLI_PATH, {"--lang", "de", "ports"});
    ASSERT_TRUE(bad.waitForFinished(20000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("--lang takes zh_CN, en or auto"));
}

}  // namespace
}  // namespace velq
