#pragma once

#include <string>
#include <vector>

namespace velq::test {

// What a run of a command-line program gave back.
struct CliRun {
    int exitCode = -1;  // -1: killed after the time-out, or did not start
    std::string out;
    std::string err;
};

// Runs `binary` with `args` and XDG_CONFIG_HOME set to `configHome` (so COMn
// resolves through that port-link folder), stdin empty, and collects stdout
// and stderr. A run that outlasts timeoutMs is killed.
CliRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                  const std::string& configHome, int timeoutMs = 20000);

}  // namespace velq::test
