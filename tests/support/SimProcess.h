#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velq::test {

// Runs the velq-sim binary for a test: its own settings folder (so COMn links
// land there, not in the user's), stdout read line by line, stderr kept in a
// log file. The process is ended when the object goes, and also if the test
// process dies (the child asks the kernel for a signal on its parent's death).
class SimProcess {
  public:
    // A private settings folder, removed at the end; or `configHome`, which
    // the caller owns (to share it with the window under test).
    SimProcess();
    explicit SimProcess(std::string configHome);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts `binary` with `args` and waits until the module answers. False
    // with `error` set when it does not start in time (a bound for a start
    // that hangs, generous for a loaded machine).
    bool Start(const std::string& binary, const std::vector<std::string>& args, std::string& error,
               int timeoutMs = 15000);
    // SIGTERM, then SIGKILL if it has not gone within 15 s. Returns the
    // wait status, or -1 when nothing ran.
    int Stop();

    // Waits for a line of its stdout that begins with `prefix` (lines seen
    // before are skipped); the whole line, or empty after the time-out.
    std::string WaitForLine(const std::string& prefix, int timeoutMs);
    // Waits for the process to end by itself; its wait status, or -1.
    int WaitExit(int timeoutMs);
    bool Signal(int signal) const;

    pid_t Pid() const { return m_pid; }
    const std::string& TerminalPath() const { return m_terminal; }
    // The TCP ports it listens on (--listen tcp:0 / mbap:0 pick free ones); 0 for none.
    int TcpPort() const { return m_tcpPort; }
    int MbapPort() const { return m_mbapPort; }
    // $XDG_CONFIG_HOME of the child, and its port-link folder within.
    const std::string& ConfigHome() const { return m_configHome; }
    std::string PortLinkFolder() const;
    std::string Log() const;

    // Links COMn in the port-link folder to `target`, in place of the machine's
    // default device for that number. False with `error` set when COMn exists.
    bool LinkPort(int com, const std::string& target, std::string& error);
    // A plain file in the settings folder: a port linked to it never opens,
    // at once, so a probe or a scan passes over it without waiting.
    std::string NotATerminal();
    // Links every COMn from `first` to `last` that has no link yet to
    // NotATerminal(), so the program under test sees only the ports the test
    // linked (the simulator's among them) and none of the machine's devices.
    // Call it after Start and after linking the test's own ports.
    bool ShadowOtherPorts(std::string& error, int first = 1, int last = 100);

  private:
    bool ReadSome(int timeoutMs);

    std::string m_configHome;
    bool m_ownsConfigHome = true;
    std::string m_logPath;
    std::string m_terminal;
    int m_tcpPort = 0;
    int m_mbapPort = 0;
    std::string m_pending;  // stdout not yet split into lines
    std::vector<std::string> m_lines;
    std::size_t m_nextLine = 0;
    pid_t m_pid = -1;
    int m_stdout = -1;
};

}  // namespace velq::test
