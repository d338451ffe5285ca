/*
 * Turns what an operator types into a whole register value and words the refusal when that fails.
 * The parser works on digit strings rather than floating point, so scaling and rounding are exact.
 * It trims, matches the whole text, splits the digits at the register's last decimal place,
 * rounds, and only then checks the range. The same scale turns the limits back into operator units
 * for the message.
 */
#include "device/NumberInput.h"

#include <QCoreApplication>
#include <string>

namespace velq {

namespace {

// Full-width forms of the characters a number may hold, as ASCII; anything
// else is returned as 0 and ends the parse.
char AsciiOf(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return static_cast<char>(u);
    if (u >= u'０' && u <= u'９')
        return static_cast<char>('0' + (u - u'０'));
    switch (u) {
        case u'+':
        case u'＋':
            return '+';
        case u'-':
        case u'－':
            return '-';
        case u'.':
        case u'．':
        case u'。':  // the point key with Chinese punctuation switched on
            return '.';
        default:
            return 0;
    }
}

std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

}  // namespace

ScaledNumber ParseScaledDecimal(QStringView text, int scale, std::int64_t min, std::int64_t max) {
    ScaledNumber result;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSpace())
        ++begin;
    while (end > begin && text[end - 1].isSpace())
        --end;
    if (begin == end) {
        result.status = NumberStatus::Empty;
        return result;
    }

    // Strictly: [sign] digits [ "." digits ]. Nothing is taken from a text
    // that does not match as a whole.
    bool negative = false;
    std::string whole;
    std::string fraction;
    qsizetype i = begin;
    const char first = AsciiOf(text[i]);
    if (first == '+' || first == '-') {
        negative = first == '-';
        ++i;
    }
    for (; i < end; ++i) {
        const char c = AsciiOf(text[i]);
        if (c < '0' || c > '9')
            break;
        whole.push_back(c);
    }
    if (i < end && AsciiOf(text[i]) == '.') {
        for (++i; i < end; ++i) {
            const char c = AsciiOf(text[i]);
            if (c < '0' || c > '9')
                break;
            fraction.push_back(c);
        }
        if (fraction.empty())
            return result;
    }
    // Leftover characters or a missing whole part end here with the default NotANumber: "12a"
    // stops before the a, and ".5" has no digit ahead of the point.
    if (whole.empty() || i != end)
        return result;

    // value * 10^scale = kept digits . dropped digits
    std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(scale));
    // Missing decimals become zeros, so kept is already in register units. At scale 1, "12" gives
    // kept "120", while "12.34" gives kept "123" and dropped "4".
    if (fraction.size() < static_cast<std::size_t>(scale))
        kept.append(static_cast<std::size_t>(scale) - fraction.size(), '0');
    const std::string dropped = fraction.size() > static_cast<std::size_t>(scale)
                                    ? fraction.substr(static_cast<std::size_t>(scale))
                                    : std::string();

    // Leading zeros must not count towards the length limit below. A text of zeros leaves kept
    // empty, which the loop reads as magnitude 0.
    const std::size_t nonZero = kept.find_first_not_of('0');
    kept.erase(0, nonZero == std::string::npos ? kept.size() : nonZero);
    // Far beyond any register: refuse before the digits could overflow.
    if (kept.size() > 18) {
        result.status = NumberStatus::OutOfRange;
        return result;
    }
    // Eighteen digits stay below 10^18, so neither this sum nor the rounding step can overflow 64
    // bits.
    std::int64_t magnitude = 0;
    for (char c : kept)
        magnitude = magnitude * 10 + (c - '0');

    // Half to even on the dropped digits. At scale 1, "0.25" stays 2, "0.35" goes from 3 to 4, and
    // "0.2501" becomes 3 because something follows the 5.
    if (!dropped.empty()) {
        const bool restNonZero = dropped.find_first_not_of('0', 1) != std::string::npos;
        if (dropped[0] > '5' || (dropped[0] == '5' && (restNonZero || magnitude % 2 != 0)))
            ++magnitude;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Tested after rounding, since rounding can cross the limit: with scale 1 and max 32767,
    // "3276.74" is accepted but "3276.75" becomes 32768 and is refused.
    if (value < min || value > max) {
        result.status = NumberStatus::OutOfRange;
        return result;
    }
    result.status = NumberStatus::Ok;
    result.value = value;
    return result;
}

namespace {

QString FormatScaled(std::int64_t v, int scale) {
    if (scale <= 0)
        return QString::number(v);
    const std::int64_t p = Pow10(scale);
    // The sign is written separately because -5 / 10 is 0 and would lose it: -5 at scale 1 gives
    // "-0.5". The remainder is zero-padded to scale digits.
    const std::int64_t magnitude = v < 0 ? -v : v;
    return QStringLiteral("%1%2.%3")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / p)
        .arg(magnitude % p, scale, 10, QLatin1Char('0'));
}

}  // namespace

QString AcceptedRange(const NumberField& field) {
    return FormatScaled(field.min, field.scale) + QStringLiteral("~") +
           FormatScaled(field.max, field.scale);
}

QString NumberRefusal(const NumberField& field, NumberStatus status) {
    // The context must equal the one in the header's QT_TRANSLATE_NOOP, or the lookup finds no
    // translation.
    const QString name = QCoreApplication::translate("NumberInput", field.name);
    const QString range = AcceptedRange(field);
    switch (status) {
        case NumberStatus::Empty:
            return QCoreApplication::translate("NumberInput", "%1不能为空，请输入%2之间的数")
                .arg(name, range);
        case NumberStatus::OutOfRange:
            return QCoreApplication::translate("NumberInput", "%1超出范围，请输入%2之间的数")
                .arg(name, range);
        case NumberStatus::NotANumber:
        case NumberStatus::Ok:
            break;
    }
    return QCoreApplication::translate("NumberInput", "%1不是有效的数字，请输入%2之间的数")
        .arg(name, range);
}

}  // namespace velq
