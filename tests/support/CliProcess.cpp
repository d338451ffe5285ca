/*
 * Spawns a program with its stdout and stderr on two pipes and gathers both into one CliRun.
 * WaitFor, WaitUntil and Finish all read through ReadSome, which appends to m_run and closes each
 * pipe at its end, so output moves only while one of them is being called. Finish also reaps the
 * child and sets the exit code. A failed start leaves m_pid at -1, and Finish then returns the
 * untouched result.
 */
#include "tests/support/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/ChildCommand.h"

namespace velq::test {

namespace {

using Clock = std::chrono::steady_clock;

// Zero or negative once the deadline is reached. Callers must test for that before ReadSome, since
// poll takes a negative time-out as "wait for ever".
int MsLeft(Clock::time_point deadline) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

}  // namespace

CliRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                  const std::string& configHome, int timeoutMs) {
    ProgramRun run(binary, args, configHome);
    return run.Finish(timeoutMs);
}

ProgramRun::ProgramRun(const std::string& binary, const std::vector<std::string>& args,
                       const std::string& configHome) {
    const ChildCommand command(binary, args, configHome);
    int out[2], err[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the dup2 copies on 1 and 2 do not
    // carry the flag and stay open there.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, binary.c_str(), &actions, nullptr, command.Argv(), command.Envp());
    // The parent must also let go of its write ends, or the reads would never see the end of the
    // output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return;
    }
    m_pid = pid;
    m_fds[0] = out[0];
    m_fds[1] = err[0];
}

ProgramRun::~ProgramRun() {
    if (m_pid > 0 && !m_finished) {
        ::kill(m_pid, SIGKILL);
        // Reaps the killed child so that no zombie is left.
        Finish(5000);
    }
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

bool ProgramRun::ReadSome(int waitMs) {
    // poll skips an entry with a negative descriptor, so a pipe already closed needs no special
    // case.
    pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
    if (m_fds[0] < 0 && m_fds[1] < 0)
        return false;
    // A time-out counts as "not ended yet"; the caller's deadline decides when to give up.
    if (::poll(fds, 2, waitMs) <= 0)
        return true;
    std::string* sinks[2] = {&m_run.out, &m_run.err};
    for (int i = 0; i < 2; ++i) {
        // A hang-up is read too: bytes may still be waiting in the pipe, and only a read of 0
        // marks its end.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
            sinks[i]->append(buf, static_cast<std::size_t>(n));
        } else {
            ::close(m_fds[i]);
            m_fds[i] = -1;
        }
    }
    return true;
}

bool ProgramRun::WaitFor(const std::string& text, int timeoutMs, bool fromErr) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A reference, so it sees what ReadSome appends. The search covers all output since the start,
    // so text that came earlier matches at once.
    const std::string& seen = fromErr ? m_run.err : m_run.out;
    while (seen.find(text) == std::string::npos) {
        const int left = MsLeft(deadline);
        if (left <= 0 || !ReadSome(left))
            return seen.find(text) != std::string::npos;
    }
    return true;
}

bool ProgramRun::WaitUntil(const std::function<bool(const std::string&)>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(m_run.out)) {
        const int left = MsLeft(deadline);
        if (left <= 0 || !ReadSome(left))
            return done(m_run.out);
    }
    return true;
}

// Refused after Finish, because a reaped pid may by then belong to another process.
bool ProgramRun::Signal(int signal) const {
    return m_pid > 0 && !m_finished && ::kill(m_pid, signal) == 0;
}

CliRun ProgramRun::Finish(int timeoutMs) {
    if (m_pid <= 0 || m_finished)
        return m_run;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    for (;;) {
        const int left = MsLeft(deadline);
        if (left <= 0) {
            ::kill(m_pid, SIGKILL);
            killed = true;
            break;
        }
        if (!ReadSome(left))
            break;
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_finished = true;
    // An exit with 3 gives 3. Death by a signal gives -1, and so does a time-out, whatever the
    // status says.
    m_run.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_run;
}

}  // namespace velq::test
