// velq-cli serve --mqtt against Debian's mosquitto and velq-sim, with
// mosquitto_sub listening: what a subscriber sees as stations answer, fall
// silent and come back, as serve dies and as the broker goes and comes back.
// Each test starts its own broker on 127.0.0.1 with a config of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/NumberText.h"
#include "tests/support/CliProcess.h"
#include "tests/support/CliSimRig.h"
#include "tests/support/SimProcess.h"

namespace velq::test {
namespace {

using Clock = std::chrono::steady_clock;

// Binds to port 0 so that the system picks a free port; the server closes on return and only the
// number is kept. The broker's configuration needs the number before the broker runs.
int FreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A mosquitto of the test's own; stopped and started again on the same port.
class Broker {
  public:
    // Only chooses the port and writes the configuration; nothing runs until Start. A test can
    // therefore name the broker's address to serve while the broker is still down.
    Broker(const std::string& dir, const std::string& extra = {})
        : m_conf(dir + "/mosquitto.conf"), m_port(FreePort()) {
        QFile f(QString::fromStdString(m_conf));
        f.open(QIODevice::WriteOnly);
        // With persistence off, a restarted broker has lost its retained messages, so what a
        // subscriber sees afterwards was published anew. The extra text follows the listener line,
        // so certificate settings in it belong to this listener.
        std::string text =
            "listener " + std::to_string(m_port) + " 127.0.0.1\npersistence false\n" + extra;
        if (::geteuid() == 0)
            text += "user root\n";  // a broker started as root would change user otherwise
        // Added only when the extra text does not settle it. The login test brings
        // "allow_anonymous false", which a second line must not undo.
        if (extra.find("allow_anonymous") == std::string::npos)
            text += "allow_anonymous true\n";
        f.write(text.c_str());
    }
    ~Broker() { Stop(); }
    // Returns true once the port accepts a connection, not merely when the process exists, so
    // clients can be started right after it. May be called again after Stop: the configuration and
    // the port stay the same.
    bool Start() {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/sbin/mosquitto"),
                        {QStringLiteral("-c"), QString::fromStdString(m_conf)});
        if (!m_process.waitForStarted(10000))
            return false;
        // A refused connection comes back at once, so the 200 tries with their 50 ms pauses last
        // about 10 s; at most 100 ms more per try if the connection hangs.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_port));
            if (s.waitForConnected(100))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Does nothing when the broker is not running, so the destructor may follow a Stop in the
    // test. SIGTERM comes first and SIGKILL after 10 s; the last wait collects the killed process.
    void Stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    int Port() const { return m_port; }

  private:
    std::string m_conf;
    int m_port;
    QProcess m_process;
};

// A process whose output is read while it runs.
class Running {
  public:
    // The environment has to be set before start(), as a running process keeps the one it was
    // given.
    Running(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
        m_process.waitForStarted(10000);
    }
    // Ends what a test left running, also when an ASSERT returned early. The wait makes sure that
    // it is gone before its port or files are used again.
    ~Running() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Waits until `done` holds for what came (stdout, or stderr), at most timeoutMs.
    bool WaitUntil(const std::function<bool(const std::string&)>& done, int timeoutMs,
                   bool err = false) {
        // The predicate gets all the output since the start, not just what is new, so text that
        // came before the call counts as well. It is tried before the clock is looked at, so it
        // runs at least once, even with a time-out of 0.
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            Read();
            if (done(err ? m_err : m_out))
                return true;
            if (Clock::now() > end)
                return false;
            // Read leaves stdout as the channel waited on, so new stderr text does not end this
            // wait early. The cap of 100 ms bounds how late it is noticed.
            m_process.waitForReadyRead(100);
        }
    }
    bool WaitFor(const std::string& text, int timeoutMs, bool err = false) {
        return WaitUntil([&](const std::string& s) { return s.find(text) != std::string::npos; },
                         timeoutMs, err);
    }
    // The reference is to the member that later reads add to. A caller that needs the text to
    // stand still has to copy it.
    const std::string& Out() {
        Read();
        return m_out;
    }
    const std::string& Err() {
        Read();
        return m_err;
    }
    QProcess& Process() { return m_process; }

  private:
    // Without an event loop the pipes are only read inside the waits.
    void Read() {
        // A process that has ended can no longer be waited on, but what it left in the buffers is
        // still collected below. The zero time-out takes what is there without blocking.
        if (m_process.state() == QProcess::Running) {
            for (const auto channel : {QProcess::StandardError, QProcess::StandardOutput}) {
                m_process.setReadChannel(channel);
                m_process.waitForReadyRead(0);
            }
        }
        m_out += m_process.readAllStandardOutput().toStdString();
        m_err += m_process.readAllStandardError().toStdString();
    }
    QProcess m_process;
    std::string m_out, m_err;
};

// Returns as soon as the process has started, which is before the broker has confirmed the
// subscription. Retained messages arrive in either case; a test that must see the live ones from
// the first has to pause.
std::unique_ptr<Running> Subscribe(int port, const QStringList& topics,
                                   const QStringList& login = {}) {
    QStringList args = {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                        QString::number(port), QStringLiteral("-v")};
    for (const QString& t : topics)
        args << QStringLiteral("-t") << t;
    // Extra options for mosquitto_sub; the TLS test passes its --cafile this way too.
    args << login;
    return std::make_unique<Running>(QStringLiteral("/usr/bin/mosquitto_sub"), args);
}

// Lines "TOPIC PAYLOAD" of mosquitto_sub -v.
std::vector<std::pair<std::string, std::string>> Messages(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> all;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t sp = line.find(' ');
        if (sp != std::string::npos)
            all.emplace_back(line.substr(0, sp), line.substr(sp + 1));
    }
    return all;
}

// Counts messages, not distinct topics, so a config sent twice counts twice. The topic is matched
// by its beginning: the closing underscore in "velq_line_1_1_" keeps a station 11 from being
// counted with station 1. An empty payload stands for any.
int Count(const std::string& out, const std::string& topicPrefix, const std::string& payload = {}) {
    int n = 0;
    for (const auto& [topic, body] : Messages(out))
        n += topic.rfind(topicPrefix, 0) == 0 && (payload.empty() || body == payload);
    return n;
}

// The last payload on a topic; empty for none.
std::string Last(const std::string& out, const std::string& topic) {
    // Messages are in the order of arrival, so the last one is the topic's present state, as a
    // client that follows it would hold it.
    std::string last;
    for (const auto& [t, body] : Messages(out))
        if (t == topic)
            last = body;
    return last;
}

// Every CH1-CH12 answer the simulator sent, per station, as the JSON state writes the values.
std::map<int, std::set<std::vector<std::string>>> SentValues(const std::string& log) {
    std::map<int, std::set<std::vector<std::string>>> sent;
    // Station, function 03 and byte count 18 (hex for 24), then the 24 data bytes that are
    // captured: two for each of the twelve channels.
    const std::regex tx(R"(tx ([0-9A-F]{2}) 03 18((?: [0-9A-F]{2}){24}))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), tx); it != std::sregex_iterator();
         ++it) {
        const int station = std::stoi((*it)[1].str(), nullptr, 16);
        std::istringstream bytes((*it)[2].str());
        std::vector<int> b;
        std::string hex;
        while (bytes >> hex)
            b.push_back(std::stoi(hex, nullptr, 16));
        std::vector<std::string> values;
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
            // The value is signed here: FF F1 is -15, not 65521. The error mark becomes the word
            // null and other values the text of TenthsText, so the rows are compared with the JSON
            // as text, without floating point.
            const auto raw = static_cast<std::int16_t>(b[i] << 8 | b[i + 1]);
            values.push_back(raw == kErrorMark ? "null" : TenthsText(raw));
        }
        sent[station].insert(values);
    }
    return sent;
}

// ch1 .. ch12 of a JSON state; empty when it is not one.
std::vector<std::string> StateValues(const std::string& json) {
    std::vector<std::string> values;
    // The object must begin with a UTC time that ends in Z; other text gives an empty result.
    if (!std::regex_search(json, std::regex(R"(^\{"time":"\d{4}-\d\d-\d\dT[0-9:.]+Z")")))
        return values;
    for (int ch = 1; ch <= 12; ++ch) {
        // The closing quote after the number keeps ch1 from matching ch10, and the comma or brace
        // at the end makes sure that the whole number was taken: 49.05 does not match, as only one
        // decimal is allowed.
        const std::regex v("\"ch" + std::to_string(ch) + R"(":(null|-?[0-9]+(?:\.[0-9])?)[,}])");
        std::smatch m;
        // One missing channel empties the whole result, so the caller's check for twelve values
        // catches it.
        if (!std::regex_search(json, m, v))
            return {};
        values.push_back(m[1].str());
    }
    return values;
}

// The shared rig's settings folder and simulators, with serve's own starts.
struct ServeMqtt : CliSim {
    // Unlike a run to the end, this returns while serve goes on, with its output readable.
    // XDG_CONFIG_HOME is put in last, so whatever environment the test passes, the settings come
    // from the rig's folder and not from the user's.
    std::unique_ptr<Running> Serve(
        const QStringList& args,
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        return std::make_unique<Running>(QStringLiteral(VELQ_CLI_PATH), args, env);
    }
};

// Twelve retained configs per answering station with the units of the
// channels' types; states equal to what the modules sent; a station that
// falls silent goes "offline" and comes back "online"; kill -9 leaves the
// retained last will "offline".
TEST_F(ServeMqtt, DiscoveryStatesAvailabilityAndTheLastWill) {
    Broker broker(Home());
    ASSERT_TRUE(broker.Start());
    // serve will also ask for station 9, which is not on this bus and so stays silent from the
    // start.
    SimProcess& sim = Sim(7, {"--stations", "1,5", "--over", "3"});
    // Done before serve starts, while the line is free. It gives one channel a unit that differs
    // from the rest, so the check of the units below cannot pass with a fixed "V".
    const CliRun set = RunProgram(
        VELQ_CLI_PATH, {"--port", "COM7", "--station", "5", "set", "type", "--ch", "2", "4~20mA"},
        Home());
    ASSERT_EQ(set.exitCode, 0) << set.err;
    auto sub =
        Subscribe(broker.Port(), {QStringLiteral("velq/#"), QStringLiteral("homeassistant/#")});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // subscribed
    auto serve = Serve({"--port", "COM7", "--station", "1,5,9", "--timeout", "150", "serve",
                        "--interval", "300", "--name", "line 1", "--mqtt",
                        QStringLiteral("127.0.0.1:%1").arg(broker.Port())});
    ASSERT_TRUE(serve->WaitFor("MQTT 已连接", 20000, true)) << serve->Err();
    // The counts are exact where a repeat would be wrong: twelve configs per station, and station
    // 9 reported offline a single time. States keep coming, so for them a lower limit is enough.
    ASSERT_TRUE(sub->WaitUntil(
        [](const std::string& out) {
            return Count(out, "homeassistant/sensor/velq_line_1_1_") == 12 &&
                   Count(out, "homeassistant/sensor/velq_line_1_5_") == 12 &&
                   Count(out, "velq/line_1/1/state") >= 5 &&
                   Count(out, "velq/line_1/5/state") >= 5 &&
                   Count(out, "velq/line_1/9/availability", "offline") == 1;
        },
        20000))
        << sub->Out();
    EXPECT_EQ(Last(sub->Out(), "velq/line_1/status"), "online");
    EXPECT_EQ(Last(sub->Out(), "velq/line_1/1/availability"), "online");
    // A station that has not answered is only reported as offline; it gets no configs and no
    // states.
    EXPECT_EQ(Count(sub->Out(), "homeassistant/sensor/velq_line_1_9_"), 0);
    EXPECT_EQ(Count(sub->Out(), "velq/line_1/9/state"), 0);

    // A late subscriber gets the configs as retained messages, with the units.
    auto late = Subscribe(broker.Port(), {QStringLiteral("homeassistant/#")});
    // These configs were published before this subscriber came, so the broker can only deliver
    // them because they were retained: 2 stations by 12 channels is 24.
    ASSERT_TRUE(late->WaitUntil(
        [](const std::string& out) { return Count(out, "homeassistant/sensor/") == 24; }, 10000))
        << late->Out();
    for (const int station : {1, 5})
        for (int ch = 1; ch <= 12; ++ch) {
            const std::string config =
                Last(late->Out(), "homeassistant/sensor/velq_line_1_" + std::to_string(station) +
                                      "_ch" + std::to_string(ch) + "/config");
            // The one channel that was set to 4~20mA above; the other 23 measure volts.
            const std::string unit = station == 5 && ch == 2 ? "mA" : "V";
            EXPECT_NE(config.find("\"unit_of_measurement\":\"" + unit + "\""), std::string::npos)
                << station << " " << ch << " " << config;
            // The comma belongs to the text searched for: without it, 10 or 15 would match as
            // well.
            EXPECT_NE(config.find("\"expire_after\":1,"), std::string::npos) << config;
            EXPECT_NE(
                config.find("\"identifiers\":[\"velq_line_1_" + std::to_string(station) + "\"]"),
                std::string::npos)
                << config;
        }

    // The bus stops answering (the simulator frozen): both go offline, and
    // come back online once it answers again.
    ASSERT_TRUE(sim.Signal(SIGSTOP));
    // The result is kept and asserted only after SIGCONT, so a failure here does not leave the
    // simulator frozen when the test cleans up.
    const bool offline = sub->WaitUntil(
        [](const std::string& out) {
            return Last(out, "velq/line_1/1/availability") == "offline" &&
                   Last(out, "velq/line_1/5/availability") == "offline";
        },
        15000);
    ASSERT_TRUE(sim.Signal(SIGCONT));
    ASSERT_TRUE(offline) << sub->Out();
    // Far longer than the wait for offline, because silent stations are backed off and a new try
    // can be some time away.
    ASSERT_TRUE(sub->WaitUntil(
        [](const std::string& out) {
            return Last(out, "velq/line_1/1/availability") == "online" &&
                   Last(out, "velq/line_1/5/availability") == "online";
        },
        90000))
        << sub->Out();
    EXPECT_NE(serve->Err().find("站 1: 已恢复"), std::string::npos) << serve->Err();

    // kill -9: the broker leaves the will, retained.
    serve->Process().kill();
    serve->Process().waitForFinished(10000);
    auto after = Subscribe(broker.Port(), {QStringLiteral("velq/line_1/status")});
    EXPECT_TRUE(after->WaitFor("velq/line_1/status offline", 15000)) << after->Out();

    // The log is read after the stop, so it holds the answers behind all the states collected by
    // the subscriber.
    sim.Stop();
    const auto sent = SentValues(sim.Log());
    int states = 0;
    for (const auto& [topic, body] : Messages(sub->Out())) {
        for (const int station : {1, 5}) {
            if (topic != "velq/line_1/" + std::to_string(station) + "/state")
                continue;
            const std::vector<std::string> values = StateValues(body);
            // An ASSERT, since the next line reads values[2] and would go out of bounds on an
            // empty result.
            ASSERT_EQ(values.size(), 12u) << body;
            EXPECT_EQ(values[2], "null") << body;  // CH3 over range: the error mark
            // The row must match as a whole: a state put together from two polls would not be
            // found.
            EXPECT_TRUE(sent.count(station) && sent.at(station).count(values)) << body;
            ++states;
        }
    }
    // The wait at the beginning already asked for five states per station, so fewer than ten would
    // mean that the loop skipped some.
    EXPECT_GE(states, 10);
}

// serve started before its broker says why it cannot connect and retries;
// the broker up, it connects; the broker stopped, serve says so and keeps
// polling and serving; the broker back (having kept nothing), the configs,
// the availability and the status are there again within 10 s.
TEST_F(ServeMqtt, TheBrokerGoingAndComingBack) {
    // Created but not started: the port is known, nothing listens on it, and serve's first attempt
    // is refused.
    Broker broker(Home());
    Sim(7, {"--stations", "1"});
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.Port());
    auto serve = Serve({"--port", "COM7", "--station", "1", "serve", "--interval", "300",
                        "--metrics", "127.0.0.1:0", "--mqtt", where});
    ASSERT_TRUE(serve->WaitFor(("MQTT 连接失败: " + where).toStdString(), 20000, true))
        << serve->Err();
    EXPECT_NE(serve->Err().find("Connection refused"), std::string::npos) << serve->Err();
    // Longer than the first pause of 1 s before a retry, so serve has failed more than once by the
    // time its state is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(serve->Process().state(), QProcess::Running);
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(serve->WaitFor("MQTT 已连接", 15000, true)) << serve->Err();

    broker.Stop();
    ASSERT_TRUE(serve->WaitFor(("MQTT 连接已断开: " + where).toStdString(), 15000, true))
        << serve->Err();
    // Still polling and serving while the broker is away.
    std::smatch m;
    // A copy, because the match keeps iterators into the string it searched, and the member may
    // grow at the next read.
    const std::string err = serve->Err();
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(metrics: http://127\.0\.0\.1:([0-9]+))")));
    const int http = std::stoi(m[1].str());
    // More than three polling intervals of 300 ms pass with the broker down, so the values on the
    // page come from a serve that has been without it for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(http));
    ASSERT_TRUE(s.waitForConnected(10000));
    s.write("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray page;
    // Stops as soon as velq_clients has come, without waiting for the connection to close. The
    // checks below look only at what has arrived by then.
    while (!page.contains("velq_clients") && s.waitForReadyRead(10000))
        page += s.readAll();
    EXPECT_TRUE(page.contains("velq_up{port=\"COM7\",station=\"1\"} 1")) << page.toStdString();
    EXPECT_TRUE(page.contains("velq_channel_value{port=\"COM7\",station=\"1\",channel=\"1\"}"));

    // Taken before the start, so the 10 s below include the time that the broker itself needs to
    // come up.
    const auto back = Clock::now();
    ASSERT_TRUE(broker.Start());
    auto sub =
        Subscribe(broker.Port(), {QStringLiteral("velq/#"), QStringLiteral("homeassistant/#")});
    // The message of a new connection is no use here: WaitFor searches the whole of stderr and
    // would find the one from the first connection. What the emptied broker hands out is the proof
    // instead. Without --name, the topics carry the port's name, COM7.
    EXPECT_TRUE(sub->WaitUntil(
        [](const std::string& out) {
            return Count(out, "homeassistant/sensor/velq_COM7_1_") == 12 &&
                   Last(out, "velq/COM7/1/availability") == "online" &&
                   Last(out, "velq/COM7/status") == "online";
        },
        20000))
        << sub->Out() << serve->Err();
    // The wait above allows 20 s, so a return that is merely slow fails here, on the time, and not
    // as missing messages.
    EXPECT_LT(Clock::now() - back, std::chrono::seconds(10));

    // SIGTERM: a clean goodbye leaves "offline" on the status.
    ::kill(static_cast<pid_t>(serve->Process().processId()), SIGTERM);
    ASSERT_TRUE(serve->Process().waitForFinished(20000));
    EXPECT_EQ(serve->Process().exitCode(), 0) << serve->Err();
    EXPECT_TRUE(sub->WaitFor("velq/COM7/status offline", 10000)) << sub->Out();
}

// In English the same lines, the system's reason and the retry in place.
TEST_F(ServeMqtt, SaysItInEnglish) {
    // The broker is again left down at first, so that the failure message can be provoked.
    Broker broker(Home());
    Sim(7, {"--stations", "1"});
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.Port());
    auto serve = Serve({"--lang", "en", "--port", "COM7", "--station", "1", "serve", "--interval",
                        "300", "--mqtt", where});
    // Matches the line in one piece: address, the system's reason and the pause before the next
    // attempt.
    ASSERT_TRUE(serve->WaitFor(
        ("MQTT connection failed: " + where + ": Connection refused, retrying in 1 s")
            .toStdString(),
        20000, true))
        << serve->Err();
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(serve->WaitFor("MQTT connected", 15000, true)) << serve->Err();
    broker.Stop();
    ASSERT_TRUE(serve->WaitFor(("MQTT connection lost: " + where).toStdString(), 15000, true))
        << serve->Err();
}

// A broker that wants a login: the password from the environment works and
// never shows on serve's command line or stderr; a wrong one from a file is
// said, and serve goes on, retrying.
TEST_F(ServeMqtt, TheLoginAndItsPassword) {
    const std::string pwfile = Home() + "/passwords";
    const CliRun made =
        RunProgram("/usr/bin/mosquitto_passwd", {"-b", "-c", pwfile, "velq", "s3cret-Pw"}, Home());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ::chmod(pwfile.c_str(), 0644);
    // Naming allow_anonymous here keeps Broker from adding its own line that would let clients in
    // without a login.
    Broker broker(Home(), "allow_anonymous false\npassword_file " + pwfile + "\n");
    ASSERT_TRUE(broker.Start());
    Sim(7, {"--stations", "1"});
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.Port());
    // The test's subscriber has to log in as well, or it would be turned away and see no states.
    auto sub = Subscribe(broker.Port(), {QStringLiteral("velq/#")},
                         {QStringLiteral("-u"), QStringLiteral("velq"), QStringLiteral("-P"),
                          QStringLiteral("s3cret-Pw")});

    // Only this copy holds the password. It goes to the one serve process, and the test's own
    // environment is not changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELQ_MQTT_PASSWORD"), QStringLiteral("s3cret-Pw"));
    auto serve = Serve({"--port", "COM7", "--station", "1", "serve", "--interval", "300", "--mqtt",
                        where, "--mqtt-user", "velq"},
                       env);
    ASSERT_TRUE(serve->WaitFor("MQTT 已连接", 20000, true)) << serve->Err();
    // A state that reaches the subscriber shows that the broker takes messages from this login,
    // not just the connection.
    EXPECT_TRUE(sub->WaitFor("velq/COM7/1/state {", 10000)) << sub->Out();
    // Linux lists a process's arguments here, separated by zero bytes, which a QByteArray search
    // passes over.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(serve->Process().processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray words = cmdline.readAll();
    // Shows that the command line was really read. On an empty one, the check for the password
    // would pass without meaning anything.
    EXPECT_TRUE(words.contains("--mqtt-user"));
    EXPECT_FALSE(words.contains("s3cret")) << words.toStdString();
    EXPECT_EQ(serve->Err().find("s3cret"), std::string::npos);

    // A wrong password, from a file: said, retried, never an exit.
    QFile wrong(home.path() + QStringLiteral("/wrong"));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("not-it\n");
    wrong.close();
    // The first serve still holds COM7, so the second one gets a bus of its own.
    Sim(8, {"--stations", "1"});
    auto refused = Serve({"--port", "COM8", "--station", "1", "serve", "--mqtt", where,
                          "--mqtt-user", "velq", "--mqtt-password-file", wrong.fileName()});
    ASSERT_TRUE(refused->WaitFor(("MQTT 登录被拒绝: " + where).toStdString(), 20000, true))
        << refused->Err();
    // Leaves time for at least one retry, so the checks after it cover a repeated refusal as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(refused->Process().state(), QProcess::Running) << refused->Err();
    EXPECT_EQ(refused->Err().find("not-it"), std::string::npos);
    // Said once, not at every retry.
    const std::string err = refused->Err();
    // The first and the last place are the same only for a single occurrence. Neither can be npos,
    // since the wait above has already found the text.
    EXPECT_EQ(err.find("MQTT 登录被拒绝"), err.rfind("MQTT 登录被拒绝")) << err;
}

// TLS: with the broker's CA, serve connects and a subscriber over TLS gets
// its states; with another CA the certificate is refused, said, and retried;
// a CA file that cannot be read is a usage error.
TEST_F(ServeMqtt, TlsChecksTheBrokersCertificate) {
    const std::string d = Home();
    // A failed step is recorded with openssl's own message, and the test goes on to the steps that
    // build on it.
    const auto openssl = [&](std::vector<std::string> args) {
        const CliRun r = RunProgram("/usr/bin/openssl", args, d);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    // A self-signed certificate that acts as the authority. -nodes leaves the key without a
    // passphrase, so nothing stops to ask for one.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out",
             d + "/ca.crt", "-days", "2", "-subj", "/CN=velq test CA"});
    // Only a request and a key so far; the certificate is made from them further down, signed by
    // the CA above.
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key", "-out",
             d + "/server.csr", "-subj", "/CN=127.0.0.1"});
    {
        // serve connects to an IP address, so the certificate has to name that address as an
        // alternative name of type IP. The block closes the file before openssl reads it.
        QFile ext(home.path() + QStringLiteral("/ext"));
        ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\n");
    }
    openssl({"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.crt", "-CAkey",
             d + "/ca.key", "-CAcreateserial", "-out", d + "/server.crt", "-days", "2", "-extfile",
             d + "/ext"});
    // An authority of the same kind that has signed nothing of the broker's, for the refusal
    // below.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/other.key", "-out",
             d + "/other.crt", "-days", "2", "-subj", "/CN=another CA"});
    for (const char* f : {"/ca.crt", "/server.crt", "/server.key"})
        ::chmod((d + f).c_str(), 0644);
    // The text says nothing of logins, so Broker allows anonymous clients and the certificate is
    // the only thing tested.
    Broker broker(d, "cafile " + d + "/ca.crt\ncertfile " + d + "/server.crt\nkeyfile " + d +
                         "/server.key\n");
    // Start's check is a bare TCP connection that sends nothing, so it works for a TLS listener
    // too.
    ASSERT_TRUE(broker.Start());
    Sim(7, {"--stations", "1"});
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.Port());
    auto sub = Subscribe(broker.Port(), {QStringLiteral("velq/#")},
                         {QStringLiteral("--cafile"), QString::fromStdString(d + "/ca.crt")});
    auto serve = Serve({"--port", "COM7", "--station", "1", "serve", "--interval", "300", "--mqtt",
                        where, "--mqtt-cafile", QString::fromStdString(d + "/ca.crt")});
    ASSERT_TRUE(serve->WaitFor("MQTT 已连接", 20000, true)) << serve->Err();
    EXPECT_TRUE(sub->WaitFor("velq/COM7/1/state {", 10000)) << sub->Out();

    Sim(8, {"--stations", "1"});
    // Same broker and same address; only the CA file differs, so the refusal can have no other
    // cause.
    auto wrong = Serve({"--port", "COM8", "--station", "1", "serve", "--mqtt", where,
                        "--mqtt-cafile", QString::fromStdString(d + "/other.crt")});
    ASSERT_TRUE(wrong->WaitFor(("MQTT 连接失败: " + where).toStdString(), 20000, true))
        << wrong->Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(wrong->Process().state(), QProcess::Running) << wrong->Err();
    // After a pause that leaves room for retries, the line for a successful connection must still
    // not have appeared.
    EXPECT_EQ(wrong->Err().find("MQTT 已连接"), std::string::npos) << wrong->Err();

    // A file that is not there cannot be helped by retrying, so the program has to end by itself,
    // unlike the serve with the wrong CA above.
    const CliRun missing = RunProgram(VELQ_CLI_PATH,
                                      {"--port", "COM8", "--station", "1", "serve", "--mqtt",
                                       where.toStdString(), "--mqtt-cafile", d + "/no-such-ca.crt"},
                                      d);
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_NE(missing.err.find("--mqtt-cafile"), std::string::npos) << missing.err;
}

// Options that cannot work are refused before the line opens (no module is
// there at all): exit 2, the option named.
TEST_F(ServeMqtt, BadOptionsAreRefusedBeforeTheLineOpens) {
    const std::string d = Home();
    struct Row {
        std::vector<std::string> args;
        std::string said;
    };
    // Port 0, a port that is no number and a scheme in front all fail as HOST[:PORT]. A slash
    // would add a topic level and # is an MQTT wildcard, so neither works as a prefix. The last
    // row has a user but no broker to use it with.
    const std::vector<Row> rows = {
        {{"--mqtt", "127.0.0.1:0"}, "--mqtt takes HOST[:PORT]"},
        {{"--mqtt", "127.0.0.1:x"}, "--mqtt takes HOST[:PORT]"},
        {{"--mqtt", "mqtt://127.0.0.1"}, "--mqtt takes HOST[:PORT]"},
        {{"--mqtt", "127.0.0.1", "--mqtt-prefix", "a/b"}, "--mqtt-prefix"},
        {{"--mqtt", "127.0.0.1", "--mqtt-prefix", "#"}, "--mqtt-prefix"},
        {{"--mqtt", "127.0.0.1", "--name", "///"}, "--name"},
        {{"--mqtt", "127.0.0.1", "--mqtt-user", "u", "--mqtt-password-file", d + "/none"},
         "--mqtt-password-file"},
        {{"--mqtt", "127.0.0.1", "--mqtt-cafile", d + "/none"}, "--mqtt-cafile"},
        {{"--mqtt-user", "u"}, "--mqtt-user needs --mqtt"},
    };
    for (const Row& row : rows) {
        // The row's words go after "serve", as they are options of that command. No simulator
        // stands behind COM77, so an attempt to open it would bring up another message than the
        // one expected.
        std::vector<std::string> args = {"--port", "COM77", "--station", "1", "serve"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CliRun run = RunProgram(VELQ_CLI_PATH, args, d);
        // The last word of the row goes into the message, since several rows expect the same text
        // and could not be told apart by it.
        EXPECT_EQ(run.exitCode, 2) << row.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace velq::test
