// velq-cli serve as a service runs it: every option from --config FILE, and
// readiness told on $NOTIFY_SOCKET (as systemd's sd_notify protocol has it)
// only once the line is open and the listeners are bound.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/CliProcess.h"
#include "tests/support/SimProcess.h"

namespace velq::test {
namespace {

// A datagram socket where systemd would listen for a service's notifications.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~NotifySocket() {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    bool Bound() const { return m_bound; }
    // The next message, or empty after timeoutMs.
    std::string Next(int timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return {};
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    std::string m_path;
    int m_fd = -1;
    bool m_bound = false;
};

int BoundPort(const std::string& err, const std::string& name) {
    const std::regex re(name + R"(: (?:http://)?127\.0\.0\.1:([0-9]+))");
    std::smatch m;
    return std::regex_search(err, m, re) ? std::stoi(m[1].str()) : 0;
}

struct ServeService : ::testing::Test {
    QTemporaryDir home;
    std::string Home() const { return home.path().toStdString(); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Home() + "/" + name;
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::WriteOnly);
        f.write(text.c_str());
        return path;
    }
};

// Every option from the file, global ones too, in each of the forms it
// takes; READY=1 comes once both listeners take connections, STOPPING=1 at
// SIGTERM, and the exit is 0.
TEST_F(ServeService, OptionsFromTheFileAndReadinessToldOnceListening) {
    SimProcess sim(Home());
    std::string error;
    ASSERT_TRUE(sim.Start(VELQ_SIM_PATH, {"--com", "7", "--stations", "1,5"}, error)) << error;
    const std::string conf = Write("serve-line1.conf",
                                   "# line 1, as a service reads it\n"
                                   "\n"
                                   "port COM7\n"
                                   "  station = 1,5\n"
                                   "--timeout 200\n"
                                   "interval=300\n"
                                   "listen 127.0.0.1:0\n"
                                   "metrics \"127.0.0.1:0\"\n"
                                   "allow-writes\n");
    NotifySocket notify(Home() + "/notify");
    ASSERT_TRUE(notify.Bound());
    ::setenv("NOTIFY_SOCKET", (Home() + "/notify").c_str(), 1);
    ProgramRun serve(VELQ_CLI_PATH, {"serve", "--config", conf}, Home());
    ::unsetenv("NOTIFY_SOCKET");
    const std::string ready = notify.Next(20000);
    EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
    // By then both listeners were bound and said so.
    ASSERT_TRUE(serve.WaitFor("/metrics", 5000, true)) << serve.Err();
    const int tcp = BoundPort(serve.Err(), "Modbus TCP");
    const int http = BoundPort(serve.Err(), "metrics");
    ASSERT_GT(tcp, 0) << serve.Err();
    ASSERT_GT(http, 0) << serve.Err();
    for (const int port : {tcp, http}) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        EXPECT_TRUE(s.waitForConnected(5000)) << port;
    }
    // --allow-writes came from the file: a write reaches the module.
    const CliRun write = RunProgram(
        "/usr/bin/mbpoll",
        {"-m", "tcp", "-p", std::to_string(tcp), "-a", "5", "-r", "61", "-1", "127.0.0.1", "700"},
        Home());
    EXPECT_EQ(write.exitCode, 0) << write.out << write.err;
    serve.Signal(SIGTERM);
    EXPECT_NE(notify.Next(10000).find("STOPPING=1"), std::string::npos);
    const CliRun run = serve.Finish(20000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    sim.Stop();
    EXPECT_NE(sim.Log().find(" rx 05 06 00 3C 02 BC"), std::string::npos);
}

// A file that cannot be read, or a line that is not an option, stops serve
// before anything opens: exit 2 and the file and line named. A port that does
// not open gives no READY either: systemd sees the start fail.
TEST_F(ServeService, ABadFileIsRefusedAndAFailedStartIsNeverReady) {
    struct Row {
        const char* file;
        std::string text;  // empty: no such file
        std::string said;
    };
    const std::vector<Row> rows = {
        {"missing.conf", "", "--config " + Home() + "/missing.conf"},
        {"bare.conf", "port COM7\n/dev/ttyUSB0\n", "bare.conf:2: not an option of serve"},
        {"nested.conf", "config other.conf\n", "nested.conf:1: not an option of serve"},
        // A %N in the file's name is part of the name, not a place for the line.
        {"p%1.conf", "port COM7\n/dev/ttyUSB0\n",
         "p%1.conf:2: not an option of serve: /dev/ttyUSB0"},
        {"unknown.conf", "port COM7\ncolour red\n", "colour"},
        {"value.conf", "port COM7\nstation 1\ninterval 5\n", "--interval takes 100 to 3600000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path =
            row.text.empty() ? Home() + "/" + row.file : Write(row.file, row.text);
        const CliRun run = RunProgram(VELQ_CLI_PATH, {"serve", "--config", path}, Home());
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
    }

    NotifySocket notify(Home() + "/notify");
    ::setenv("NOTIFY_SOCKET", (Home() + "/notify").c_str(), 1);
    const CliRun run =
        RunProgram(VELQ_CLI_PATH,
                   {"serve", "--config", Write("gone.conf", "port COM99\nstation 1\n")}, Home());
    ::unsetenv("NOTIFY_SOCKET");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(notify.Next(500), "");
}

}  // namespace
}  // namespace velq::test
