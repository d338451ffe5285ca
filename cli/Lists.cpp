/*
 * Parses the operator's numbers, number lists and channel names into checked integers, ChannelList
 * building on NumberList and NumberList on Integer; one bad piece refuses the whole text.
 */
#include "cli/Lists.h"

#include <QStringList>
#include <algorithm>

#include "device/RegisterMap.h"

namespace velq::cli {

std::optional<int> Integer(const QString& text, int min, int max) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<std::vector<int>> NumberList(const QString& text, int min, int max) {
    std::vector<int> out;
    const auto add = [&](int v) {
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    };
    // Empty pieces are skipped, so "1,,3" reads as 1 and 3.
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = piece.split(QLatin1Char('-'));
        const auto a = Integer(ends[0], min, max);
        // A lone "5" makes b equal to a, so the loop below runs once, while "5-9" runs it five
        // times. "5-" and "-3" are refused because their empty end is no number, so a list cannot
        // name a negative.
        const auto b = ends.size() == 2 ? Integer(ends[1], min, max) : a;
        if (ends.size() > 2 || !a || !b || *a > *b)
            return std::nullopt;
        for (int v = *a; v <= *b; ++v)
            add(v);
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<std::vector<int>> ChannelList(const QString& text) {
    std::vector<int> channels;
    if (text.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        for (int ch = 0; ch < kChannelCount; ++ch)
            channels.push_back(ch);
        return channels;
    }
    const auto numbers = NumberList(text, 1, kChannelCount);
    if (!numbers)
        return std::nullopt;
    for (int n : *numbers)
        channels.push_back(n - 1);
    return channels;
}

}  // namespace velq::cli
