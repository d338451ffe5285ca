/*
 * Runs a simulator as a child process, with its stdout on a pipe and its stderr in a log file
 * inside a settings folder. Start forks it and reads its announcements to learn the terminal and
 * the TCP ports. ReadSome cuts the pipe's bytes into lines and WaitForLine hands them out in
 * order; Start uses the same cursor, so lines it consumed do not come again. Stop ends and reaps
 * the child, and the destructor calls it before removing the log or the folder. The link methods
 * fill that folder's COM numbers by hand.
 */
#include "tests/support/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "serial/PortMap.h"
#include "tests/support/ChildCommand.h"

namespace velq::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll would take a negative time-out as "wait for ever".
int LeftMs(Clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

SimProcess::SimProcess() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velq-sim-test-XXXXXX";
    // mkdtemp replaces the X's in place. If it fails, m_configHome stays empty, which Start and
    // the link methods report as an error.
    if (mkdtemp(pattern.data()))
        m_configHome = pattern;
    m_logPath = m_configHome + "/sim.log";
}

SimProcess::SimProcess(std::string configHome)
    : m_configHome(std::move(configHome)), m_ownsConfigHome(false) {
    // Several simulators may share the folder; the process id and the object's address keep their
    // logs apart.
    m_logPath = m_configHome + "/sim-" + std::to_string(getpid()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".log";
}

SimProcess::~SimProcess() {
    Stop();
    // A shared folder belongs to the caller, so only this object's log is removed from it.
    if (!m_ownsConfigHome) {
        std::remove(m_logPath.c_str());
    } else if (!m_configHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_configHome, ignored);
    }
}

bool SimProcess::Start(const std::string& binary, const std::vector<std::string>& args,
                       std::string& error, int timeoutMs) {
    if (m_configHome.empty()) {
        error = "no temporary folder";
        return false;
    }
    // Everything the child needs is built before the fork.
    const ChildCommand command(binary, args, m_configHome);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Each start empties the log. If it cannot be opened, the child keeps the test's own stderr.
    const int log = open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Asks the kernel to end the simulator if the test dies. A parent that died before this
        // call would send no signal, so the parent's pid, taken before the fork, is compared
        // afterwards.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(126);
        dup2(out[1], STDOUT_FILENO);
        if (log >= 0)
            dup2(log, STDERR_FILENO);
        execve(binary.c_str(), command.Argv(), command.Envp());
        // _exit, not exit: the copied process must not run the test's exit handlers or flush its
        // buffers a second time. The pipe then closes, and Start sees that as a failed start.
        _exit(127);
    }
    // With the parent's write end closed, the child's exit shows up as the end of the pipe.
    close(out[1]);
    if (log >= 0)
        close(log);
    if (m_pid < 0) {
        close(out[0]);
        error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    m_stdout = out[0];
    fcntl(m_stdout, F_SETFL, O_NONBLOCK);

    // "velq-sim: /dev/pts/3" or "velq-sim: /dev/pts/3 as COM7 (...)" when it has a
    // terminal, "velq-sim: listening on mbap://127.0.0.1:40213 (Modbus TCP)" for
    // each TCP port, then "velq-sim: answering at ...".
    const std::size_t from = std::strlen("velq-sim: ");
    // The time-out applies to each line anew, not to the whole start.
    while (true) {
        const std::string line = WaitForLine("velq-sim: ", timeoutMs);
        if (line.empty()) {
            error = "velq-sim did not start; its log:\n" + Log();
            Stop();
            return false;
        }
        if (line.compare(from, 1, "/") == 0) {
            // In "velq-sim: /dev/pts/3 as COM7", from is 10 and the next space is at 20, which
            // leaves "/dev/pts/3". With no space the rest of the line is taken.
            m_terminal = line.substr(from, line.find(' ', from) - from);
        } else if (line.compare(from, 13, "listening on ") == 0) {
            const std::size_t url = from + 13;
            const std::size_t end = line.find(' ', url);
            const std::string address = line.substr(url, end - url);
            const int port = std::atoi(address.substr(address.rfind(':') + 1).c_str());
            (address.rfind("mbap://", 0) == 0 ? m_mbapPort : m_tcpPort) = port;
        } else if (line.compare(from, 9, "answering") == 0) {
            break;
        }
    }
    return true;
}

bool SimProcess::ReadSome(int timeoutMs) {
    if (m_stdout < 0)
        return false;
    pollfd p{m_stdout, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return false;
    char buf[512];
    const ssize_t n = read(m_stdout, buf, sizeof buf);
    if (n <= 0) {
        // End of file or a real error closes the pipe; m_stdout at -1 tells WaitForLine that
        // nothing more will come.
        if (n == 0 || errno != EAGAIN) {
            close(m_stdout);
            m_stdout = -1;
        }
        return false;
    }
    m_pending.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    // One read may hold several lines or part of one: "ab\ncd" yields "ab" and keeps "cd" until
    // its newline arrives.
    while ((nl = m_pending.find('\n')) != std::string::npos) {
        m_lines.push_back(m_pending.substr(0, nl));
        m_pending.erase(0, nl + 1);
    }
    return true;
}

std::string SimProcess::WaitForLine(const std::string& prefix, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // Lines already queued are tried first, even with no time left or the pipe closed. Those
        // that do not match are used up.
        while (m_nextLine < m_lines.size()) {
            const std::string& line = m_lines[m_nextLine++];
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        if (m_stdout < 0 || LeftMs(until) == 0)
            return {};
        ReadSome(LeftMs(until));
    }
}

// Returns the raw wait status, to be taken apart with WIFEXITED and the like, or -1 if there is no
// child or it has not exited in time.
int SimProcess::WaitExit(int timeoutMs) {
    if (m_pid <= 0)
        return -1;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // Forgetting the pid once it is reaped keeps Signal and Stop from reaching a process
            // that reuses it.
            m_pid = -1;
            return status;
        }
        if (r < 0 || LeftMs(until) == 0)
            return -1;
        usleep(5000);
    }
}

bool SimProcess::Signal(int signal) const {
    return m_pid > 0 && kill(m_pid, signal) == 0;
}

int SimProcess::Stop() {
    int status = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Its exit (and the sanitizer's leak check) may take seconds on a
        // loaded machine; killed before it ends, it would leave its port link
        // behind for the next simulator to trip over.
        status = WaitExit(15000);
        // Still set when WaitExit timed out, so the child is killed and reaped here.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    if (m_stdout >= 0)
        close(m_stdout);
    m_stdout = -1;
    return status;
}

std::string SimProcess::PortLinkFolder() const {
    return PortMap::LinkFolderIn(m_configHome);
}

bool SimProcess::LinkPort(int com, const std::string& target, std::string& error) {
    if (m_configHome.empty()) {
        error = "no temporary folder";
        return false;
    }
    std::error_code ec;
    const PortMap map(PortLinkFolder());
    std::filesystem::create_directories(map.LinkFolder(), ec);
    const std::string link = map.LinkPath(com);
    // symlink does not replace an existing entry, so a number already linked is an error. A folder
    // that could not be created shows up here as well.
    if (symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot link " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A regular file that can be opened but is no terminal, made on first use and then shared by the
// links.
std::string SimProcess::NotATerminal() {
    const std::string path = m_configHome + "/not-a-terminal";
    if (!std::filesystem::exists(path))
        std::ofstream(path).put('\n');
    return path;
}

// Links each free number from first to last, both included: with 1 to 3 and COM2 taken, COM1 and
// COM3 are linked. Call it after the real links are made, as LinkPort fails on a number shadowed
// here.
bool SimProcess::ShadowOtherPorts(std::string& error, int first, int last) {
    if (m_configHome.empty()) {
        error = "no temporary folder";
        return false;
    }
    const std::string target = NotATerminal();
    const PortMap map(PortLinkFolder());
    for (int com = first; com <= last; ++com) {
        const std::string link = map.LinkPath(com);
        struct stat st {};
        // lstat looks at the link itself, so one whose target is gone still counts as taken.
        if (lstat(link.c_str(), &st) == 0)
            continue;
        if (!LinkPort(com, target, error))
            return false;
    }
    return true;
}

// Reads the file afresh on each call, so it can be used while the simulator runs; a missing log
// gives an empty string.
std::string SimProcess::Log() const {
    std::ifstream in(m_logPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace velq::test
