#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace velq::cli {

// A whole number from min to max, spaces around it aside.
std::optional<int> Integer(const QString& text, int min, int max);

// "1,3,5-9": numbers and ranges, each from min to max, in the order given
// (a range runs upwards; a number named twice counts once). Nothing for an
// empty or malformed list.
std::optional<std::vector<int>> NumberList(const QString& text, int min, int max);

// Channels as --ch and the read commands name them: "all", or a list of
// 1 to 12; the result counts from 0.
std::optional<std::vector<int>> ChannelList(const QString& text);

}  // namespace velq::cli
