/*
 * Rewrites an argument list so that each --config after serve gives way to the options in its
 * file. Words up to and including serve are copied as they are; the rest are walked in order, and
 * a file's options are appended where --config stood, which is what lets later words override
 * them.
 */
#include "cli/ServeConfig.h"

#include <QFile>
#include <QRegularExpression>

namespace velq::cli {

const QCommandLineOption& ServeConfigOption() {
    static const QCommandLineOption option(
        QStringLiteral("config"),
        QStringLiteral("Read serve's options from FILE, one a line (NAME VALUE, NAME=VALUE or "
                       "NAME; # starts a comment line)."),
        QStringLiteral("FILE"));
    return option;
}

namespace {

bool ReadConfig(const QString& path, QStringList& options, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("--config %1: %2").arg(path, f.errorString());
        return false;
    }
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z0-9-]*$"));
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Cuts at the first equals sign or blank: "station 1,5" gives the key "station". A line
        // starting with "=" leaves an empty key, which the name check refuses.
        const qsizetype at = line.indexOf(QRegularExpression(QStringLiteral("[=\\s]")));
        QString key = at < 0 ? line : line.left(at);
        QString value = at < 0 ? QString() : line.mid(at).trimmed();
        // For "port = X" the rest is "= X", so the sign and the blanks after it go here.
        if (value.startsWith(QLatin1Char('=')))
            value = value.mid(1).trimmed();
        if (key.startsWith(QLatin1String("--")))
            key = key.mid(2);
        // Takes off one pair of quotes, which keeps blanks at the ends of a value. The size check
        // stops a single quote from counting as both.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // Checked after "--" is removed, so both spellings are caught. Refusing config means a
        // file cannot pull in another.
        if (!name.match(key).hasMatch() || key == QLatin1String("config") ||
            key == QLatin1String("help")) {
            error = QStringLiteral("%1:%2: not an option of serve: %3")
                        .arg(path, QString::number(number), line);
            return false;
        }
        // Name and value form one word, so a value starting with "-" stays a value. "port=" gives
        // "--port=", while "port" alone gives "--port".
        options << (at < 0 ? QStringLiteral("--") + key
                           : QStringLiteral("--%1=%2").arg(key, value));
    }
    return true;
}

}  // namespace

bool ExpandServeConfig(const QStringList& arguments, QStringList& expanded, QString& error) {
    expanded.clear();
    // The search starts at 1 to skip the program's name.
    const qsizetype serve = arguments.indexOf(QStringLiteral("serve"), 1);
    if (serve < 0) {
        expanded = arguments;
        return true;
    }
    expanded = arguments.mid(0, serve + 1);
    for (qsizetype i = serve + 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        QString path;
        if (word == QLatin1String("--config")) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("--config needs a FILE");
                return false;
            }
            path = arguments[++i];
        } else if (word.startsWith(QLatin1String("--config="))) {
            path = word.mid(9);
        } else {
            expanded << word;
            continue;
        }
        // Options are appended as lines are read, so after a failure expanded holds only part of
        // the result.
        if (!ReadConfig(path, expanded, error))
            return false;
    }
    return true;
}

}  // namespace velq::cli
