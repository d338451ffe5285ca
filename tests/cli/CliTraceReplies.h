#pragma once

// velq-cli's --trace on stderr, read back in request order: the reply each
// request took (empty for none), and how many late replies it dropped.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace velq::test {

struct CliTrace {
    std::vector<std::string> taken;
    int dropped = 0;
};

inline CliTrace CliTraceReplies(const std::string& err) {
    CliTrace t;
    std::istringstream lines(err);
    std::string line;
    const std::regex tx(R"(^[0-9:.]+ tx .*)");
    const std::regex rx(R"(^[0-9:.]+ rx (.*)$)");
    std::smatch m;
    bool waiting = false;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, tx)) {
            t.taken.emplace_back();
            waiting = true;
        } else if (std::regex_match(line, m, rx)) {
            const std::string what = m[1];
            if (what.find("多余数据, 已丢弃") != std::string::npos) {
                ++t.dropped;
            } else if (waiting) {
                t.taken.back() = what.rfind("no answer", 0) == 0 ? "" : what;
                waiting = false;
            }
        }
    }
    return t;
}

}  // namespace velq::test
