#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QCoreApplication;
class QSettings;
class QTranslator;

namespace velq {

// The languages velq speaks. Chinese is the program's own: its texts are the
// sources and need no translator.
enum class UiLanguage { Chinese, English };

// What --lang and Language= in [System] of velq.conf ask for.
enum class LanguageChoice { Auto, Chinese, English };

// "auto", "zh_CN" or "en"; nothing for any other text.
std::optional<LanguageChoice> ParseLanguageChoice(const QString& text);

// The language to speak: --lang wins over the setting, and either over the
// user's UI languages (QLocale::uiLanguages(), from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG), of which the first that velq has is taken: English
// for en*, Chinese for zh*. C, POSIX and languages velq has no texts in are
// passed over; when none is left, Chinese.
UiLanguage ChooseLanguage(const QStringList& uiLanguages, LanguageChoice setting,
                          LanguageChoice option);

// The value of --lang among a program's arguments ("--lang en", "--lang=en");
// the last one counts, and nothing after "--".
struct LangArgument {
    bool given = false;
    QString value;
};
LangArgument FindLangArgument(const QStringList& args);

// What --lang says in each program's help.
inline constexpr char kLangOptionHelp[] =
    "Language of the program's texts: zh_CN, en or auto (default: Language= in velq.conf, "
    "else the locale).";

// Whether Qt's own texts follow the language: the window's dialogs do; a
// command-line program keeps Qt's texts as they are (its help layout and
// option errors are Qt's English, which scripts and tests read).
enum class QtTexts { FollowLanguage, AsTheyAre };

// Installs the translators for `language`: velq's English texts, or, when Qt's
// texts follow, Qt's own in Chinese (qtbase_zh_CN, as the window has always
// shown them). Nothing is installed for Chinese velq texts or English Qt
// texts. False when a translation could not be loaded (the texts then stay as
// they are).
bool InstallTranslations(QCoreApplication& app, UiLanguage language, QtTexts qt);

// Qt's own texts (dialog buttons and the like) in Chinese; null when
// qtbase_zh_CN.qm is not installed.
QTranslator* InstallQtChinese(QCoreApplication& app);

// The language a program started with these arguments and this store speaks,
// with its translators installed. `error` is set, and Chinese returned, when
// --lang names no language velq knows.
UiLanguage SetUpLanguage(QCoreApplication& app, const QStringList& args, QSettings* store,
                         QtTexts qt, QString* error);

}  // namespace velq
