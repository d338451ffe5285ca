/*
 * Turns register words into the strings and JSON values a command prints, lays them out in columns
 * and writes them as UTF-8. The words arrive unsigned and are read as signed 16-bit numbers where
 * channel and temperature texts need it. Print, Write and Flush share one record of failures per
 * stream, which WriteError reads back. Progress writes through Print as well and keeps a flag that
 * says whether an unfinished bar stands on the terminal.
 */
#include "cli/CliText.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "device/NumberText.h"

namespace velq::cli {

QStringList ChannelTexts(const std::vector<std::uint16_t>& values) {
    QStringList texts;
    for (std::uint16_t v : values)
        texts << QString::fromStdString(ChannelValueText(static_cast<std::int16_t>(v)));
    return texts;
}

QJsonValue ChannelJsonValue(std::uint16_t value) {
    const auto s = static_cast<std::int16_t>(value);
    // The mark is tested before any scaling, since it is no measurement. Other words are signed
    // tenths, so 0xFFF6 is -10 and gives -1.
    if (s == kErrorMark)
        return QJsonValue::Null;
    // Through the same text, so the number is the one the window shows.
    return QString::fromStdString(TenthsText(s)).toDouble();
}

QString TemperatureText(std::uint16_t value) {
    return QString::fromStdString(ChannelValueText(static_cast<std::int16_t>(value)));
}

QString IdText(std::uint16_t value) {
    return QString::fromStdString(UnsignedText(value));
}

RawTexts RawValueTexts(RawLayout layout, std::uint16_t word, int typeIndex) {
    const std::int32_t raw = RawValueOfWord(layout, word);
    RawTexts t;
    // Kestra shows the number RawValueOfWord made of the word; the other layouts show the word
    // itself, unsigned.
    t.raw =
        QString::fromStdString(layout == RawLayout::Kestra ? WholeText(raw) : UnsignedText(word));
    t.reading = ConvertRaw(layout, raw, typeIndex);
    return t;
}

int DisplayWidth(const QString& text) {
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is counted once, by its high half.
        if (c.isLowSurrogate())
            continue;
        // CJK, Hangul, full-width forms: two columns on a terminal.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        width += wide ? 2 : 1;
    }
    return width;
}

QString Table(const std::vector<QStringList>& rows) {
    std::vector<int> widths;
    for (const QStringList& row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= static_cast<std::size_t>(i))
                widths.push_back(0);
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    QString out;
    for (const QStringList& row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell gets no padding, so no blanks trail it. In a column 4 wide, a cell of
            // 2 is followed by 4 - 2 + 2 = 4 spaces.
            if (i + 1 < row.size())
                line += QString(widths[i] - DisplayWidth(row[i]) + 2, QLatin1Char(' '));
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

namespace {

// The first failure of each stream: what went after it is lost with it.
std::map<std::FILE*, int>& WriteErrors() {
    static std::map<std::FILE*, int> errors;
    return errors;
}

bool Failed(std::FILE* to) {
    // emplace leaves an entry already there alone, which keeps the first errno. EIO stands in when
    // the call failed without setting one, so that 0 can mean no failure.
    const int error = errno != 0 ? errno : EIO;
    WriteErrors().emplace(to, error);
    return false;
}

}  // namespace

bool Print(std::FILE* to, const QString& text) {
    return Write(to, text.toUtf8());
}

bool Write(std::FILE* to, const QByteArray& bytes) {
    // Cleared so that Failed cannot record an errno left by an earlier call.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to) !=
        static_cast<std::size_t>(bytes.size()))
        return Failed(to);
    return Flush(to);
}

bool Flush(std::FILE* to) {
    errno = 0;
    // ferror stays set once a write has failed, so a later flush with nothing to do still returns
    // false.
    if (std::fflush(to) != 0 || std::ferror(to))
        return Failed(to);
    return true;
}

int WriteError(std::FILE* to) {
    const auto it = WriteErrors().find(to);
    return it == WriteErrors().end() ? 0 : it->second;
}

Progress::Progress(std::FILE* to, QString title, int total, bool quiet)
    : m_to(to),
      m_title(std::move(title)),
      m_total(total),
      m_tty(::isatty(::fileno(to)) == 1),
      m_quiet(quiet) {}

Progress::~Progress() {
    Finish();
}

void Progress::Step(int done, const QString& what) {
    if (m_quiet)
        return;
    const QString count =
        m_total > 0 ? QStringLiteral("%1/%2").arg(done).arg(m_total) : QString::number(done);
    if (!m_tty) {
        Print(m_to, QStringLiteral("%1: %2%3\n")
                        .arg(m_title, count, what.isEmpty() ? QString() : QLatin1Char(' ') + what));
        return;
    }
    QString bar;
    if (m_total > 0) {
        constexpr int kWidth = 24;
        // Capped, so a done beyond the total gives a full bar; 5 of 12 fills 5 * 24 / 12 = 10
        // cells.
        const int filled = std::min(kWidth, done * kWidth / m_total);
        bar = QStringLiteral("[") + QString(filled, QLatin1Char('#')) +
              QString(kWidth - filled, QLatin1Char('.')) + QStringLiteral("] ");
    }
    Print(m_to, QStringLiteral("\r\033[K%1 %2%3 %4").arg(m_title, bar, count, what));
    m_drawn = true;
}

void Progress::Line(const QString& text) {
    if (m_quiet)
        return;
    // The bar is wiped first and m_drawn dropped, so the next Step draws below this line and
    // Finish adds no empty one.
    if (m_drawn)
        Print(m_to, QStringLiteral("\r\033[K"));
    Print(m_to, text + QLatin1Char('\n'));
    m_drawn = false;
}

void Progress::Finish() {
    if (m_drawn)
        Print(m_to, QStringLiteral("\n"));
    m_drawn = false;
}

}  // namespace velq::cli
