// velq-cli serve against velq-sim buses, with real clients: pymodbus and
// mbpoll over Modbus TCP, promtool and Prometheus itself over HTTP. Each test
// starts what it needs on 127.0.0.1 and stops it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CliProcess.h"
#include "tests/support/CliSimRig.h"
#include "tests/support/SimProcess.h"

namespace velq::test {
namespace {

using Words = std::vector<int>;

// Every CH1-CH12 answer the simulator sent, per station.
std::map<int, std::set<Words>> SentReadings(const std::string& log) {
    std::map<int, std::set<Words>> sent;
    // An answer frame is station, function 03 and byte count 18 (hex for 24), then 24 data bytes
    // for 12 registers. The pattern captures the station and those 24 bytes; whatever follows them
    // on the line is left alone.
    const std::regex tx(R"(tx ([0-9A-F]{2}) 03 18((?: [0-9A-F]{2}){24}))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), tx); it != std::sregex_iterator();
         ++it) {
        const int station = std::stoi((*it)[1].str(), nullptr, 16);
        std::istringstream bytes((*it)[2].str());
        std::vector<int> b;
        std::string hex;
        while (bytes >> hex)
            b.push_back(std::stoi(hex, nullptr, 16));
        // Two bytes make one register, high byte first: 01 EA gives 0x01EA = 490. The words stay
        // unsigned, 0 to 65535, so a caller that wants a signed value has to cast to 16 bits
        // itself.
        Words w;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2)
            w.push_back(b[i] << 8 | b[i + 1]);
        // The twelve words go in as one row, so a client's row matches only if all its values came
        // from the same answer. Equal rows collapse into one.
        sent[station].insert(w);
    }
    return sent;
}

// Seconds of each rx line that reads the channels of `station`.
std::vector<double> ChannelPolls(const std::string& log, int station) {
    // The request asks for 0x000C = 12 registers from 0x0028 = 40. The station is written as two
    // upper-case hex digits as in the log, so 17 is searched for as "rx 11 03".
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, R"(([0-9.]+) rx %02X 03 00 28 00 0C)", station);
    const std::regex rx(pattern);
    std::vector<double> at;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), rx); it != std::sregex_iterator();
         ++it)
        at.push_back(std::stod((*it)[1].str()));
    return at;
}

// The port a "NAME: 127.0.0.1:PORT" or ".../PORT/metrics" line of serve gave.
int BoundPort(const std::string& err, const std::string& name) {
    // The name goes into the pattern as it is, so it must not hold regex characters. No match
    // gives 0, which cannot be a bound port, so callers test for a port above 0.
    const std::regex re(name + R"(: (?:http://)?127\.0\.0\.1:([0-9]+))");
    std::smatch m;
    return std::regex_search(err, m, re) ? std::stoi(m[1].str()) : 0;
}

// A blocking GET that needs no event loop. It returns the whole response with its header, an empty
// string if the connection fails, or what has come so far if the server goes quiet for 10 s.
std::string HttpGet(int port, const std::string& path) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!s.waitForConnected(10000))
        return {};
    s.write(QByteArray::fromStdString("GET " + path +
                                      " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    // Until the body its header announces has come, or the server closes.
    QByteArray all;
    while (true) {
        // Looked up anew in each round, since the header itself may arrive in pieces.
        const int head = all.indexOf("\r\n\r\n");
        if (head >= 0) {
            // Header names may come in either case, so the search runs on a lower-case copy. The
            // copy stops before the blank line, so the last header in it has no line end of its
            // own.
            const QByteArray lower = all.left(head).toLower();
            const int at = lower.indexOf("content-length:");
            if (at >= 0) {
                const int end = lower.indexOf("\r\n", at);
                // 15 is the length of "content-length:". When it is the last header, end is -1 and
                // mid takes the rest; "content-length: 512" leaves " 512", which trims to 512.
                const int length =
                    lower.mid(at + 15, end < 0 ? -1 : end - at - 15).trimmed().toInt();
                // The 4 is the blank line's own CR LF CR LF. With the header ending at 100 and a
                // length of 512, the response is complete at 616 bytes.
                if (all.size() >= head + 4 + length)
                    break;
            }
        }
        // False on a time-out and on a closed connection alike. The second is the normal end for a
        // response that announces no length.
        if (!s.waitForReadyRead(10000))
            break;
        all += s.readAll();
    }
    return all.toStdString();
}

// Empty when there is no complete header, so a failed HttpGet shows up as a text not found in the
// page.
std::string Body(const std::string& response) {
    const std::size_t at = response.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// The shared rig's settings folder and simulators, with serve's own starts.
struct Serve : CliSim {
    // Global options such as --port and --station come before the word "serve", its own options
    // after it; the test passes them all in that order.
    std::unique_ptr<ProgramRun> StartServe(std::vector<std::string> args) {
        return std::make_unique<ProgramRun>(VELQ_CLI_PATH, args, Home());
    }
    // Waits until serve said where it listens; the two ports (0 for one not asked).
    static std::pair<int, int> Bound(ProgramRun& serve, bool tcp, bool metrics) {
        // The tests ask for port 0, so the system picks the port and serve's stderr is where to
        // learn it. A failed wait is only recorded here; the port then comes out as 0, for the
        // caller to assert on.
        if (tcp) {
            EXPECT_TRUE(serve.WaitFor("Modbus TCP: ", 20000, true)) << serve.Err();
        }
        if (metrics) {
            EXPECT_TRUE(serve.WaitFor("/metrics", 20000, true)) << serve.Err();
        }
        return {BoundPort(serve.Err(), "Modbus TCP"), BoundPort(serve.Err(), "metrics")};
    }
};

// 32 clients at once (pymodbus threads and mbpoll processes) read stations 1,
// 5 and 17 while serve polls every 500 ms: every value a client gets is one
// the simulator sent for that station, the line carries only serve's polls,
// strictly one at a time, and the polls keep their interval within 10 %.
TEST_F(Serve, ManyClientsGetOnlyWhatTheModulesSentAndNeverReachTheLine) {
    // The 7 here and COM7 in serve's options are the same bus. The simulator is set up first, so
    // the port is there when serve opens it.
    SimProcess& sim = Sim(7, {"--stations", "1,5,17"});
    auto serve = StartServe({"--port", "COM7", "--station", "1,5,17", "serve", "--interval", "500",
                             "--listen", "127.0.0.1:0", "--metrics", "127.0.0.1:0"});
    const auto [tcp, http] = Bound(*serve, true, true);
    ASSERT_GT(tcp, 0);
    ASSERT_GT(http, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // every station read once

    QProcess clients;
    // start() returns at once, so this process and the shell loops below run side by side: 24
    // clients here and 8 there make the 32.
    clients.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(VELQ_SERVE_CLIENTS), QStringLiteral("127.0.0.1"), QString::number(tcp),
         QStringLiteral("1,5,17"), QStringLiteral("24"), QStringLiteral("4")});
    std::vector<std::unique_ptr<QProcess>> polls;
    // The stations take turns over k: 0, 3 and 6 read station 1; 1, 4 and 7 read station 5; 2 and
    // 5 read station 17. mbpoll counts references from 1, so -r 41 is register 40, the 0x28 of the
    // log.
    for (int k = 0; k < 8; ++k) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral(
                      "for i in 1 2 3 4 5 6 7 8 9 10; do mbpoll -m tcp -p %1 -a %2 -r 41 -c 12 -1 "
                      "127.0.0.1; done")
                      .arg(tcp)
                      .arg(k % 3 == 0   ? 1
                           : k % 3 == 1 ? 5
                                        : 17)});
        polls.push_back(std::move(p));
    }
    // The processes run at the same time, so the order of these waits does not matter. Their
    // output stays in the QProcess objects and is read after the simulator's log.
    ASSERT_TRUE(clients.waitForFinished(60000));
    for (auto& p : polls)
        ASSERT_TRUE(p->waitForFinished(60000));
    // Fetched while serve still runs, as the page goes away with it; it is checked at the end of
    // the test.
    const std::string page = Body(HttpGet(http, "/metrics"));
    serve->Signal(SIGTERM);
    const CliRun run = serve->Finish(20000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // serve has ended before the simulator stops, and the log is read last. So an answer that a
    // client could have been given is already in it.
    sim.Stop();

    const std::string log = sim.Log();
    const auto sent = SentReadings(log);
    int reads = 0;
    std::istringstream lines(clients.readAllStandardOutput().toStdString());
    std::string line;
    // A line is a station followed by twelve values or by the word "error". The first word is read
    // as text so that an error fails with its whole line instead of throwing in stoi.
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        int station = 0;
        f >> station;
        Words w(12);
        std::string first;
        f >> first;
        ASSERT_NE(first, "error") << line;
        w[0] = std::stoi(first);
        for (int i = 1; i < 12; ++i)
            f >> w[i];
        // count() comes first because at() throws for a station that sent nothing. The whole row
        // is compared, so values mixed from two polls or two stations would not pass.
        EXPECT_TRUE(sent.count(station) && sent.at(station).count(w)) << line;
        ++reads;
    }
    // Without a lower limit, empty output from the clients would pass, as the loop above would
    // have checked nothing.
    EXPECT_GT(reads, 100);
    // mbpoll prints "[41]: 490" and so on; each value must be one the station's module sent.
    for (std::size_t k = 0; k < polls.size(); ++k) {
        // Must stay the same choice as in the loop that started the processes, or values are held
        // against the wrong station.
        const int station = k % 3 == 0 ? 1 : k % 3 == 1 ? 5 : 17;
        const std::string out = polls[k]->readAllStandardOutput().toStdString();
        // Takes references 41 to 52 only, which are CH1 to CH12, so other numbers that mbpoll
        // prints do not count as values.
        const std::regex value(R"(\[(4[1-9]|5[0-2])\]:\s+(-?[0-9]+))");
        int values = 0;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), value);
             it != std::sregex_iterator(); ++it) {
            const int ch = std::stoi((*it)[1].str()) - 41;
            // A register with its top bit set may be printed as a negative number, while
            // SentReadings keeps it unsigned. The cast brings both to one form: -5 becomes 65531
            // (0xFFFB).
            const int v = static_cast<std::uint16_t>(std::stoi((*it)[2].str()));
            bool found = false;
            // Here a value is compared with its own channel over all the rows of the station, not
            // as a row of twelve. Whole rows are what the check of the pymodbus clients covers.
            for (const Words& w : sent.at(station))
                found = found || w[ch] == v;
            EXPECT_TRUE(found) << "station " << station << " CH" << ch + 1 << " " << v;
            ++values;
        }
        // Ten runs of twelve values each. A run that failed would leave the count short by 12.
        EXPECT_EQ(values, 120) << out;
    }
    // Only serve's polls went out, one at a time: each request answered before the next.
    int rx = 0, tx = 0;
    // rx and tx are seen from the simulator: rx is a request from serve, tx the module's answer.
    // All three stations exist, so each request should find its answer before the next rx line.
    bool waiting = false;
    std::istringstream logLines(log);
    while (std::getline(logLines, line)) {
        if (line.find(" rx ") != std::string::npos) {
            EXPECT_FALSE(waiting) << "a request before the last one's answer: " << line;
            // Register 0x28, count 0x0C: a client's request passed through to the line in another
            // shape would fail here.
            EXPECT_NE(line.find(" 03 00 28 00 0C "), std::string::npos) << line;
            waiting = true;
            ++rx;
        } else if (line.find(" tx ") != std::string::npos) {
            waiting = false;
            ++tx;
        }
    }
    EXPECT_GT(rx, 0);
    for (const int station : {1, 5, 17}) {
        const std::vector<double> at = ChannelPolls(log, station);
        // Six polls give at least five gaps, so the median below has something to stand on and the
        // index stays inside the vector.
        ASSERT_GE(at.size(), 6u) << station;
        std::vector<double> gaps;
        for (std::size_t i = 1; i < at.size(); ++i)
            gaps.push_back(at[i] - at[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        // The median lets a single late poll on a busy machine pass, where a maximum would not. Of
        // five sorted gaps it is the third; 0.450 to 0.550 s is accepted.
        const double median = gaps[gaps.size() / 2];
        EXPECT_NEAR(median, 0.500, 0.050) << station;
    }
    EXPECT_NE(page.find("velq_clients "), std::string::npos) << page;

    // promtool, Prometheus's own checker, takes the page.
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    promtool.write(QByteArray::fromStdString(page));
    // promtool reads its standard input to the end. Without closing the channel it would wait for
    // more, and the wait below would run out.
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(20000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAllStandardOutput().toStdString()
                                      << promtool.readAllStandardError().toStdString();
}

// A silent station costs at most one time-out per back-off period and is said
// once a period change; the others keep their interval; a write reaches the
// module only with --allow-writes.
TEST_F(Serve, ASilentStationIsBackedOffAndWritesNeedAllowWrites) {
    // Station 5 is left out here but asked for by serve below, which makes it the silent one.
    SimProcess& sim = Sim(7, {"--stations", "1,17"});
    auto serve = StartServe({"--port", "COM7", "--station", "1,5,17", "--timeout", "150", "serve",
                             "--interval", "300", "--listen", "127.0.0.1:0", "--allow-writes"});
    const int tcp = Bound(*serve, true, false).first;
    ASSERT_GT(tcp, 0);
    // The line says that station 5 gives no answer and is tried again in 4 s. Waiting for this
    // second step of the back-off means that at least four tries are in the log, which the check
    // further down needs.
    ASSERT_TRUE(serve->WaitFor("站 5: 无应答, 4 s 后重试", 30000, true)) << serve->Err();
    // mbpoll writes CH1's upper limit (0x003C) of station 17 and reads it back.
    const CliRun write = RunProgram(
        "/usr/bin/mbpoll",
        {"-m", "tcp", "-p", std::to_string(tcp), "-a", "17", "-r", "61", "-1", "127.0.0.1", "800"},
        Home());
    EXPECT_EQ(write.exitCode, 0) << write.out << write.err;
    // mbpoll's reference 61 is register 60, the 0x3C of the write. The read goes to the same
    // station, so it shows that the new value can be got back through serve.
    const CliRun back = RunProgram("/usr/bin/mbpoll",
                                   {"-m", "tcp", "-p", std::to_string(tcp), "-a", "17", "-r", "61",
                                    "-c", "1", "-1", "127.0.0.1"},
                                   Home());
    EXPECT_NE(back.out.find("[61]: \t800"), std::string::npos) << back.out;
    // The silent station: 0B.
    const CliRun silent = RunProgram("/usr/bin/mbpoll",
                                     {"-m", "tcp", "-p", std::to_string(tcp), "-a", "5", "-r", "41",
                                      "-c", "1", "-1", "127.0.0.1"},
                                     Home());
    // mbpoll prints Modbus exceptions as words on stderr: this text is 0B, the gateway's answer
    // for a device behind it that stays silent.
    EXPECT_NE(silent.err.find("Target device failed to respond"), std::string::npos) << silent.err;
    // SIGINT here and SIGTERM in the other tests: both are expected to end serve with exit code 0.
    serve->Signal(SIGINT);
    const CliRun run = serve->Finish(20000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    sim.Stop();
    const std::string log = sim.Log();
    // Three tries, then one after 2 s and one after 4 s: never more than one a period.
    const std::vector<double> tries = ChannelPolls(log, 5);
    ASSERT_GE(tries.size(), 4u);
    // Index 3 is the first try after the back-off began, so the gap from try 2 to try 3 is the
    // first one checked. The 1.9 s is the 2 s period less 0.1 s for timing.
    for (std::size_t i = 3; i < tries.size(); ++i)
        EXPECT_GE(tries[i] - tries[i - 1], 1.9) << i;
    const std::vector<double> at = ChannelPolls(log, 1);
    // A silent try holds the line for its time-out and the late window after
    // it (LateWindowMs, 500) at most; otherwise the interval holds.
    std::vector<double> gaps;
    // The limit adds up to 1.1 s: interval 0.3, time-out 0.15, late window 0.5 and 0.15 to spare.
    // Two silent tries in a row between polls of station 1 would already go past it.
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_LT(at[i] - at[i - 1], 0.3 + 0.15 + 0.5 + 0.15) << i;
        gaps.push_back(at[i] - at[i - 1]);
    }
    // Fails when station 1 was polled fewer than two times, in which case the loop above compared
    // nothing.
    ASSERT_FALSE(gaps.empty());

    // Without --allow-writes: exception 01, and the module is not written.
    SimProcess& sim2 = Sim(8, {"--stations", "1"});
    auto ro = StartServe({"--port", "COM8", "--station", "1", "serve", "--listen", "127.0.0.1:0"});
    const int tcp2 = Bound(*ro, true, false).first;
    const CliRun refused = RunProgram(
        "/usr/bin/mbpoll",
        {"-m", "tcp", "-p", std::to_string(tcp2), "-a", "1", "-r", "61", "-1", "127.0.0.1", "800"},
        Home());
    // "Illegal function" is mbpoll's text for exception 01.
    EXPECT_NE(refused.err.find("Illegal function"), std::string::npos) << refused.err;
    ro->Signal(SIGTERM);
    EXPECT_EQ(ro->Finish(20000).exitCode, 0);
    sim2.Stop();
    // 06 is the Modbus function for writing a single register. The log is searched after Stop,
    // when no further request can be added to it.
    EXPECT_EQ(sim2.Log().find(" rx 01 06 "), std::string::npos);
}

// The line goes away (the module's terminal vanishes) and comes back: velq_up
// goes 0 and clients get 0B while it is gone, and the port is reopened by
// itself every 2 s until it is back.
TEST_F(Serve, ALineThatGoesAwayIsSaidAndReopened) {
    SimProcess& first = Sim(7, {"--stations", "1", "--vanish-after", "1500"});
    auto serve = StartServe({"--port", "COM7", "--station", "1", "serve", "--interval", "200",
                             "--listen", "127.0.0.1:0", "--metrics", "127.0.0.1:0"});
    const auto [tcp, http] = Bound(*serve, true, true);
    // Waiting for the line that says the port is lost makes sure that the checks below run while
    // it is gone and not before.
    ASSERT_TRUE(serve->WaitFor("串口已断开: COM7", 20000, true)) << serve->Err();
    // The metrics page has to be served without the line too: the station stays listed, with the
    // value 0, instead of dropping out.
    EXPECT_NE(Body(HttpGet(http, "/metrics")).find("velq_up{port=\"COM7\",station=\"1\"} 0"),
              std::string::npos);
    const CliRun gone = RunProgram("/usr/bin/mbpoll",
                                   {"-m", "tcp", "-p", std::to_string(tcp), "-a", "1", "-r", "41",
                                    "-c", "1", "-1", "127.0.0.1"},
                                   Home());
    EXPECT_NE(gone.err.find("Target device failed to respond"), std::string::npos) << gone.err;
    // The first simulator must be stopped before the second starts, since both stand for bus 7.
    first.Stop();
    SimProcess& second = Sim(7, {"--stations", "1"});
    ASSERT_TRUE(serve->WaitFor("串口已恢复: COM7", 20000, true)) << serve->Err();
    std::string page;
    const std::string up = "velq_up{port=\"COM7\",station=\"1\"} 1";
    // The message tells of the port, while velq_up needs an answer from the station, so it may
    // turn 1 a little later. The page is fetched up to 200 times, 100 ms apart; it starts out
    // empty, so the first round fetches.
    for (int i = 0; i < 200 && page.find(up) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        page = Body(HttpGet(http, "/metrics"));
    }
    EXPECT_NE(page.find("velq_up{port=\"COM7\",station=\"1\"} 1"), std::string::npos)
        << page << serve->Err();
    serve->Signal(SIGTERM);
    EXPECT_EQ(serve->Finish(20000).exitCode, 0);
    second.Stop();
}

// Runs the program once per row, to its end, and checks the exit code and a piece of stderr. A
// simulator stands behind COM7, so the port itself gives no reason for a refusal.
TEST_F(Serve, BadInputIsRefusedWithExitTwo) {
    SimProcess& sim = Sim(7, {"--stations", "1"});
    struct Row {
        std::vector<std::string> args;
        std::string says;
    };
    // Serves only as the parent that deletes the server below. Both live to the end of the test,
    // so the port stays taken while the rows run.
    QTcpSocket holder;
    // A port someone else holds.
    QTcpServer* taken = new QTcpServer(&holder);
    ASSERT_TRUE(taken->listen(QHostAddress::LocalHost, 0));
    const std::string busy = "127.0.0.1:" + std::to_string(taken->serverPort());
    // 0 is the Modbus broadcast address, refused alone and within a list; 248 is one past the last
    // station address, 247. The two busy rows expect the address in the message, so the user can
    // see which option clashed.
    const std::vector<Row> rows = {
        {{"--port", "COM7", "--station", "0", "serve"}, "broadcast"},
        {{"--port", "COM7", "--station", "1,0", "serve"}, "broadcast"},
        {{"--port", "COM7", "--station", "1,248", "serve"}, "--station"},
        {{"--port", "COM7", "serve", "--interval", "99"}, "--interval"},
        {{"--port", "COM7", "serve", "--listen", "nohost:1"}, "--listen"},
        {{"--port", "COM7", "serve", "--listen", busy}, "端口已被占用: " + busy},
        {{"--port", "COM7", "serve", "--metrics", busy}, "端口已被占用: " + busy},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since the checks are the same lines for all of them.
        SCOPED_TRACE(row.says);
        const CliRun run = RunProgram(VELQ_CLI_PATH, row.args, Home());
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    }
    sim.Stop();
}

// Prometheus itself scrapes two serve processes on two buses; its query API
// gives back a value a simulator sent.
TEST_F(Serve, PrometheusScrapesTwoLines) {
    // Both buses have the same station numbers, so only the port label tells their samples apart.
    // The second has a seed of its own for its values.
    SimProcess& a = Sim(7, {"--stations", "1,5,17"});
    SimProcess& b = Sim(8, {"--stations", "1,5,17", "--seed", "9"});
    auto sa = StartServe({"--port", "COM7", "--station", "1,5,17", "serve", "--interval", "200",
                          "--metrics", "127.0.0.1:0"});
    auto sb = StartServe({"--port", "COM8", "--station", "1,5,17", "serve", "--interval", "200",
                          "--metrics", "127.0.0.1:0"});
    // Only the metrics port is asked for, so the first of the pair is 0 and is not used.
    const int pa = Bound(*sa, false, true).second, pb = Bound(*sb, false, true).second;
    ASSERT_GT(pa, 0);
    ASSERT_GT(pb, 0);
    // Declared before the QProcess, so it is destroyed after it: the folder is removed only when
    // Prometheus no longer runs.
    QTemporaryDir data;
    const QString config = data.filePath(QStringLiteral("prometheus.yml"));
    {
        // The inner block closes the file, which writes it out in full before Prometheus reads it.
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: velq\n"
                    "    static_configs:\n      - targets: ['127.0.0.1:%1', '127.0.0.1:%2']\n")
                    .arg(pa)
                    .arg(pb)
                    .toUtf8());
    }
    // Prometheus gets its port on the command line, so a free one is found by binding to port 0,
    // noting the number and letting it go.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int web = probe.serverPort();
    probe.close();
    QProcess prometheus;
    prometheus.start(
        QStringLiteral("prometheus"),
        {QStringLiteral("--config.file=") + config,
         QStringLiteral("--storage.tsdb.path=") + data.filePath(QStringLiteral("tsdb")),
         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(web)});
    ASSERT_TRUE(prometheus.waitForStarted(20000));
    std::string body;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // Covers Prometheus's own start as well as the first scrapes. Until it listens, HttpGet
    // returns an empty string and the loop goes round again.
    while (std::chrono::steady_clock::now() < until) {
        body = Body(HttpGet(
            web,
            "/api/v1/query?query=velq_channel_value%7Bstation%3D%225%22%2Cchannel%3D%223%22%7D"));
        // The result list opens one bracket and each sample's value another, so two samples make
        // at least three. Both port names must be there too, or the loop could end after only one
        // bus was scraped.
        if (std::count(body.begin(), body.end(), '[') >= 3 &&
            body.find("\"value\"") != std::string::npos && body.find("COM8") != std::string::npos &&
            body.find("COM7") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    prometheus.terminate();
    prometheus.waitForFinished(20000);
    sa->Signal(SIGTERM);
    sb->Signal(SIGTERM);
    EXPECT_EQ(sa->Finish(20000).exitCode, 0);
    EXPECT_EQ(sb->Finish(20000).exitCode, 0);
    a.Stop();
    b.Stop();
    // {"metric":{...,"port":"COM7",...},"value":[1767.1,"56"]}
    const std::regex sample(R"re("port":"(COM[78])"[^}]*\},"value":\[[0-9.]+,"(-?[0-9.]+)"\])re");
    int checked = 0;
    // [^}]* cannot leave the metric's braces, so a port is paired with the value of its own sample
    // and not with the next one's.
    for (auto it = std::sregex_iterator(body.begin(), body.end(), sample);
         it != std::sregex_iterator(); ++it) {
        const SimProcess& sim = (*it)[1].str() == "COM7" ? a : b;
        const double value = std::stod((*it)[2].str());
        // w[2] is CH3, the channel asked for. Registers hold tenths: a sample of "56" means 560,
        // and "-1.5" means -15, stored as 0xFFF1 and brought back by the 16-bit cast. lround takes
        // out the small error that multiplying a decimal fraction by 10 can leave.
        bool found = false;
        const auto sent = SentReadings(sim.Log());
        if (!sent.count(5))
            continue;
        for (const Words& w : sent.at(5))
            found = found ||
                    static_cast<std::int16_t>(w[2]) == static_cast<int>(std::lround(value * 10));
        EXPECT_TRUE(found) << (*it)[1].str() << " " << value;
        ++checked;
    }
    // One sample from each bus. A bus whose simulator sent nothing for station 5 is skipped above
    // and shows up here as a missing one.
    EXPECT_EQ(checked, 2) << body;
}

}  // namespace
}  // namespace velq::test
