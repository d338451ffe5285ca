#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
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

// The same, for a test that reads the output while the program runs or
// signals it. The program is killed if the object goes before Finish.
class ProgramRun {
  public:
    ProgramRun(const std::string& binary, const std::vector<std::string>& args,
               const std::string& configHome);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads until stdout (or stderr, with fromErr) holds `text`, at most
    // timeoutMs; whether it came.
    bool WaitFor(const std::string& text, int timeoutMs, bool fromErr = false);
    // Reads until `done` holds for stdout, at most timeoutMs; whether it did.
    bool WaitUntil(const std::function<bool(const std::string&)>& done, int timeoutMs);
    const std::string& Out() const { return m_run.out; }
    const std::string& Err() const { return m_run.err; }
    bool Signal(int signal) const;
    // Reads to the end and waits for the exit; killed after timeoutMs.
    CliRun Finish(int timeoutMs);

  private:
    // Reads what has come within waitMs; false once both pipes are closed.
    bool ReadSome(int waitMs);

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    CliRun m_run;
    bool m_finished = false;
};

}  // namespace velq::test
