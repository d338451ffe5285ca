/*
 * Turns lists of timings into order statistics and prints them as tab-separated lines on stdout.
 * Summarize sorts its own copy of the samples and reads its figures off the sorted order; Row
 * passes them through Format, and the line is flushed at once. Metric, target and remark text goes
 * through Clean first, so a tab or newline in it cannot shift a column or split a row.
 */
#include "bench/Stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velq::bench {

Summary Summarize(std::vector<double> samples) {
    Summary s;
    s.n = samples.size();
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    s.min = samples.front();
    s.max = samples.back();
    s.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    // The rank counts from 1, hence the - 1 in the index: 150 samples give ceil(148.5) = 149, so
    // index 148. Below 100 samples the rank equals n and p99 is the maximum.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    s.p99 = samples[std::clamp<std::size_t>(rank, 1, n) - 1];
    return s;
}

std::string Format(double value, const std::string& unit, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return unit.empty() ? std::string(text) : std::string(text) + " " + unit;
}

namespace {

std::string Clean(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

void Row(const std::string& metric, const Summary& s, const std::string& unit, int decimals,
         const std::string& target, const std::string& met) {
    // An empty Summary holds only zeros, which would read as real timings.
    if (s.n == 0) {
        Row(metric, "not measured", target, met);
        return;
    }
    std::printf("ROW\t%s\t%zu\t%s\t%s\t%s\t%s\t%s\t%s\n", Clean(metric).c_str(), s.n,
                Format(s.min, unit, decimals).c_str(), Format(s.median, unit, decimals).c_str(),
                Format(s.p99, unit, decimals).c_str(), Format(s.max, unit, decimals).c_str(),
                Clean(target).c_str(), Clean(met).c_str());
    std::fflush(stdout);
}

void Row(const std::string& metric, const std::string& value, const std::string& target,
         const std::string& met) {
    std::printf("ROW\t%s\t1\t—\t%s\t—\t—\t%s\t%s\n", Clean(metric).c_str(), Clean(value).c_str(),
                Clean(target).c_str(), Clean(met).c_str());
    std::fflush(stdout);
}

void Note(const std::string& text) {
    std::printf("NOTE\t%s\n", Clean(text).c_str());
    std::fflush(stdout);
}

}  // namespace velq::bench
