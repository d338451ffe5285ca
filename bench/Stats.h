#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velq::bench {

struct Summary {
    std::size_t n = 0;
    double min = 0;
    double median = 0;
    double p99 = 0;  // nearest rank: the smallest value at or above 99 % of the samples
    double max = 0;
};

Summary Summarize(std::vector<double> samples);

// "412.3 ms": the value with its unit, at a precision that suits it.
std::string Format(double value, const std::string& unit, int decimals);

// One line of the table on stdout, for scripts/bench.sh to lay out:
// ROW <tab> metric <tab> runs <tab> min <tab> median <tab> p99 <tab> max <tab> target <tab> met
void Row(const std::string& metric, const Summary& s, const std::string& unit, int decimals,
         const std::string& target, const std::string& met);
// A row with one value, shown as its median.
void Row(const std::string& metric, const std::string& value, const std::string& target,
         const std::string& met);
// A remark printed under the table.
void Note(const std::string& text);

inline std::string YesNo(bool met) {
    return met ? "yes" : "**no**";
}

}  // namespace velq::bench
