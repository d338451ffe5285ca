/*
 * Decides which language the program speaks and installs the translators for it. SetUpLanguage
 * drives the rest: FindLangArgument picks --lang out of the arguments, ParseLanguageChoice reads
 * it and, if needed, the stored setting, ChooseLanguage weighs both against the system's
 * languages, and InstallTranslations loads the result. Auto stands for "no wish" throughout, so
 * each stage can pass the decision on to the next.
 */
#include "i18n/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include "config/SystemSettings.h"

namespace velq {

std::optional<LanguageChoice> ParseLanguageChoice(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return LanguageChoice::Auto;
    if (t.compare(QLatin1String("zh_CN"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("zh-CN"), Qt::CaseInsensitive) == 0)
        return LanguageChoice::Chinese;
    if (t.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0)
        return LanguageChoice::English;
    return std::nullopt;
}

UiLanguage ChooseLanguage(const QStringList& uiLanguages, LanguageChoice setting,
                          LanguageChoice option) {
    // The order of this list is the precedence. Auto matches neither test and falls through: with
    // option Auto and setting English the answer is English, whatever uiLanguages holds.
    for (LanguageChoice chosen : {option, setting}) {
        if (chosen == LanguageChoice::English)
            return UiLanguage::English;
        if (chosen == LanguageChoice::Chinese)
            return UiLanguage::Chinese;
    }
    for (const QString& name : uiLanguages) {
        // "en", "en-US", "en_GB.UTF-8"; "C" and languages velq lacks are passed over.
        const QString language = name.section(QLatin1Char('-'), 0, 0)
                                     .section(QLatin1Char('_'), 0, 0)
                                     .section(QLatin1Char('.'), 0, 0)
                                     .toLower();
        if (language == QLatin1String("en"))
            return UiLanguage::English;
        if (language == QLatin1String("zh"))
            return UiLanguage::Chinese;
    }
    return UiLanguage::Chinese;
}

LangArgument FindLangArgument(const QStringList& args) {
    LangArgument found;
    // Starts at 1 because the first argument is the program's own name.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("--lang")) {
            found.given = true;
            // The increment consumes the value, so it is not read as an option itself. A --lang at
            // the very end counts as given with an empty value, which ParseLanguageChoice turns
            // down.
            found.value = i + 1 < args.size() ? args[++i] : QString();
        } else if (a.startsWith(QLatin1String("--lang="))) {
            found.given = true;
            found.value = a.mid(7);
        }
    }
    return found;
}

QTranslator* InstallQtChinese(QCoreApplication& app) {
    // The application object is the parent and deletes the translator at its own end; only a
    // failed load has to be deleted by hand.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_zh_CN"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return nullptr;
    }
    QCoreApplication::installTranslator(qt);
    return qt;
}

bool InstallTranslations(QCoreApplication& app, UiLanguage language, QtTexts qt) {
    if (language == UiLanguage::Chinese)
        return qt == QtTexts::AsTheyAre || InstallQtChinese(app) != nullptr;
    auto* own = new QTranslator(&app);
    if (!own->load(QStringLiteral(":/i18n/velq_en.qm"))) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    return true;
}

UiLanguage SetUpLanguage(QCoreApplication& app, const QStringList& args, QSettings* store,
                         QtTexts qt, QString* error) {
    LanguageChoice option = LanguageChoice::Auto;
    const LangArgument lang = FindLangArgument(args);
    if (lang.given) {
        const auto parsed = ParseLanguageChoice(lang.value);
        if (!parsed) {
            if (error)
                *error =
                    QStringLiteral("--lang takes zh_CN, en or auto, not \"%1\"").arg(lang.value);
            // Even with a bad --lang the program gets a usable language, so a caller that wants to
            // stop must look at the error text.
            InstallTranslations(app, UiLanguage::Chinese, qt);
            return UiLanguage::Chinese;
        }
        option = *parsed;
    }
    LanguageChoice setting = LanguageChoice::Auto;
    // The store is read only when --lang leaves the choice open. Unknown text there counts as Auto
    // without an error, unlike unknown text after --lang.
    if (store && option == LanguageChoice::Auto)
        setting = ParseLanguageChoice(SystemSettings::Load(*store).Language)
                      .value_or(LanguageChoice::Auto);
    const UiLanguage language = ChooseLanguage(QLocale::system().uiLanguages(), setting, option);
    InstallTranslations(app, language, qt);
    return language;
}

}  // namespace velq
