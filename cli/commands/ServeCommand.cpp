// serve: the one owner of the line. Every station is polled in turn; Modbus
// TCP clients and Prometheus are answered from the readings, so none of them
// ever becomes a second master on the line.
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTimer>

#include "cli/Lists.h"
#include "cli/ServeConfig.h"
#include "cli/ServeLine.h"
#include "cli/ServeMqtt.h"
#include "cli/ServeReady.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "serve/MetricsServer.h"
#include "serve/MetricsText.h"
#include "serve/ModbusTcpServer.h"
#include "session/PollSchedule.h"

namespace velq::cli {

namespace {

// Run checks the number against PollSchedule::kMinIntervalMs and kMaxIntervalMs; the range written
// here and in Run's error message is a copy, so a change to those limits has to be made in all
// three places.
const QCommandLineOption kInterval(QStringLiteral("interval"),
                                   QStringLiteral("Time between two reads of a station in ms "
                                                  "(100 to 3600000, default 1000)."),
                                   QStringLiteral("MS"), QStringLiteral("1000"));
const QCommandLineOption kListen(QStringLiteral("listen"),
                                 QStringLiteral("Serve Modbus TCP on [HOST:]PORT (HOST default "
                                                "127.0.0.1; 0.0.0.0 opens it to the network)."),
                                 QStringLiteral("[HOST:]PORT"));
const QCommandLineOption kMetrics(QStringLiteral("metrics"),
                                  QStringLiteral("Serve GET /metrics for Prometheus on "
                                                 "[HOST:]PORT (HOST default 127.0.0.1)."),
                                  QStringLiteral("[HOST:]PORT"));
// Read only where the Modbus TCP server is built, so without --listen it has no effect.
const QCommandLineOption kAllowWrites(QStringLiteral("allow-writes"),
                                      QStringLiteral("Pass Modbus TCP clients' writes (06, 10) on "
                                                     "to the module; without it they get "
                                                     "exception 01."));

// The default host is the loopback address, so a bare port such as 1502 is reachable from this
// machine only; listening wider takes an explicit host.
struct Endpoint {
    QHostAddress host{QHostAddress::LocalHost};
    quint16 port = 0;
    QString text;  // as given
};

// "[HOST:]PORT", an IPv6 host in brackets.
std::optional<Endpoint> ParseEndpoint(const QString& text) {
    // Splits at the last colon, so "[::1]:1502" gives the host "[::1]", stripped to ::1, and the
    // port 1502. Text without a colon is all port and keeps the loopback default.
    Endpoint e;
    e.text = text;
    QString host, port = text;
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = text.left(colon);
        port = text.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        // The host has to be a literal address: setAddress resolves no names, so "localhost:1502"
        // is refused. An empty host, as in ":1502", is refused too and does not fall back to the
        // default.
        if (host.isEmpty() || !e.host.setAddress(host))
            return std::nullopt;
    }
    // Port 0 passes and lets the system pick a free port. That is why Run's notes print the port
    // that was really bound and not the parsed one.
    const auto n = Integer(port, 0, 65535);
    if (!n)
        return std::nullopt;
    e.port = static_cast<quint16>(*n);
    return e;
}

// Puts the brackets back around an IPv6 host, so the port stays distinguishable and the result has
// the form ParseEndpoint accepts.
QString HostPort(const QHostAddress& host, quint16 port) {
    const QString h = host.protocol() == QAbstractSocket::IPv6Protocol
                          ? QStringLiteral("[%1]").arg(host.toString())
                          : host.toString();
    return h + QLatin1Char(':') + QString::number(port);
}

// Everything happens in Run: the options are checked, the line is opened, the poll schedule is
// built on it, and the servers and MQTT are attached to the schedule as readers of its results.
// The Qt event loop then drives them all until a signal flag is seen.
class ServeCommand : public Command {
  public:
    const char* Name() const override { return "serve"; }
    const char* Synopsis() const override {
        return "[--interval MS] [--listen [HOST:]PORT] [--metrics [HOST:]PORT] [--allow-writes]\n"
               "      [--mqtt HOST[:PORT] [--mqtt-prefix P] [--name NAME] [--mqtt-user U]\n"
               "       [--mqtt-password-file FILE] [--mqtt-cafile FILE] [--no-discovery]]";
    }
    const char* Summary() const override {
        return "Owns the line: polls every station, serves Modbus TCP and Prometheus.";
    }
    const char* Details() const override {
        return "Reads CH1 to CH12 of every station --station lists, one request at a time, each\n"
               "station every --interval. A station that fails 3 times running is tried again\n"
               "after 2, 4, 8 ... up to 60 s. Modbus TCP clients (--listen) reading the channel\n"
               "registers 0x0028-0x0033 are answered from the last reading while it is younger\n"
               "than two intervals; other requests go onto the line between the polls. A unit id\n"
               "not served gets exception 0A, a silent station 0B, a write without\n"
               "--allow-writes 01. --metrics serves the readings in Prometheus's text format.\n"
               "--mqtt publishes each station's readings as JSON on PREFIX/NAME/STATION/state,\n"
               "its availability, and Home Assistant discovery; the broker password comes from\n"
               "--mqtt-password-file or $VELQ_MQTT_PASSWORD, never from the command line.\n"
               "Runs until SIGINT or SIGTERM, then closes its clients and exits 0.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOptions({kInterval, kListen, kMetrics, kAllowWrites});
        p.addOptions(ServeMqttOptions());
        p.addOption(ServeConfigOption());
    }
    bool RunsUntilSignal() const override { return true; }
    int Run(Context& c, const Arguments& a) override;
};

// Usage errors and the MQTT options are dealt with before the line is opened, so a bad command
// line never touches the port. The order of the locals matters as well: poll refers to line, and
// tcp and page refer to poll, so each is declared after what it uses and destroyed before it.
int ServeCommand::Run(Context& c, const Arguments& a) {
    // 0 is the broadcast address, which nothing answers; Modbus gives stations 1 to 247.
    for (const std::uint8_t s : c.stations)
        if (s == 0 || s > 247)
            return Usage(c, QStringLiteral("--station: serve polls stations 1 to 247, not %1 "
                                           "(0 is the broadcast address)")
                                .arg(s));
    const auto interval =
        Integer(a.Value(kInterval), PollSchedule::kMinIntervalMs, PollSchedule::kMaxIntervalMs);
    if (!interval)
        return Usage(c, QStringLiteral("--interval takes 100 to 3600000 ms"));
    // An empty optional means the option was not given; further down, that alone decides whether
    // the server is created.
    std::optional<Endpoint> listen, metrics;
    if (a.IsSet(kListen) && !(listen = ParseEndpoint(a.Value(kListen))))
        return Usage(c, QStringLiteral("--listen takes [HOST:]PORT, such as 1502 or 0.0.0.0:1502"));
    if (a.IsSet(kMetrics) && !(metrics = ParseEndpoint(a.Value(kMetrics))))
        return Usage(c, QStringLiteral("--metrics takes [HOST:]PORT, such as 9105"));

    int mqttExit = kExitDone;
    // A null result with mqttExit still at kExitDone is no error: serve goes on without MQTT,
    // which is why mqtt is tested before each use. Only the exit code tells a refusal apart.
    std::unique_ptr<ServeMqtt> mqtt = ServeMqtt::Prepare(c, a, mqttExit);
    if (mqttExit != kExitDone)
        return mqttExit;

    OpenFailure failure;
    std::unique_ptr<ServeLine> line = ServeLine::Open(c.line, failure);
    if (!line) {
        c.Error(CodeOf(failure), failure.text);
        return kExitPort;
    }
    // As every command takes the line: its trace, its notes, the late window.
    if (c.trace)
        line->Link().SetTrace(c.err);
    else if (c.verbose)
        line->Link().SetTrace(c.err, ModuleLink::TraceStyle::Monitor);
    line->Link().SetNote(
        [&c](const QString& text) { c.Note(QStringLiteral("velq-cli: ") + text); });
    line->Cycle().SetLateWindow(c.settings.LateWindowMs);
    line->note = [&c](const QString& text) { c.Note(text); };
    // The schedule, the Modbus TCP server and the metrics page all read this one clock, so ages
    // worked out from its ticks are comparable. Wall-clock time reaches the schedule separately,
    // through the lambda passed as its last argument.
    const velq::Clock& clock = line->TheClock();
    PollSchedule poll(line->Cycle(), line->Timers(), clock, c.stations, *interval,
                      [] { return QDateTime::currentMSecsSinceEpoch(); });
    // Only trouble and recovery are noted. A station that answers without having been backed off,
    // as at a normal start, causes no message. The delay is kept in ms and shown in seconds: a
    // backOffMs of 4000 prints as 4.
    poll.StateChanged().Attach([&c](const PolledStation& s, PolledStation::State before) {
        if (s.state == PolledStation::State::BackedOff)
            c.Note(QCoreApplication::translate("velq-cli", "站 %1: 无应答, %2 s 后重试")
                       .arg(s.station)
                       .arg(s.backOffMs / 1000));
        else if (s.state == PolledStation::State::Answering &&
                 before == PolledStation::State::BackedOff)
            c.Note(QCoreApplication::translate("velq-cli", "站 %1: 已恢复").arg(s.station));
    });
    // Set only now because both hooks capture poll by reference. They carry the state of the port
    // to the schedule: a loss is reported to it, and a reopened port restarts it.
    line->onLost = [&poll] { poll.LineLost(); };
    line->onReopened = [&poll] { poll.Restart(); };

    std::unique_ptr<ModbusTcpServer> tcp;
    if (listen) {
        // The server is handed the schedule and not the line, so its clients' requests pass
        // through the same object that does the polling.
        tcp = std::make_unique<ModbusTcpServer>(
            poll, [&clock] { return clock.TickCount(); }, a.IsSet(kAllowWrites));
        // A failed bind ends the command before the event loop starts and before any polling; the
        // unique_ptrs release what was opened so far.
        if (!tcp->Listen(listen->host, listen->port)) {
            c.Error(ErrorCode::PortBusy,
                    QCoreApplication::translate("velq-cli", "端口已被占用: %1").arg(listen->text));
            return kExitUsage;
        }
        c.Note(QStringLiteral("Modbus TCP: %1").arg(HostPort(listen->host, tcp->Port())));
    }
    std::unique_ptr<MetricsServer> page;
    if (metrics) {
        const std::string portName = c.line.port.toStdString();
        // portName is local to this block and would be gone when a request arrives, so it is
        // copied. The other captures refer to locals of Run, which live until the event loop has
        // ended. Without --listen there is no tcp, and the client count is 0.
        page = std::make_unique<MetricsServer>([&, portName] {
            return MetricsText(portName, poll, clock.TickCount(), tcp ? tcp->Clients() : 0);
        });
        const quint16 bound = page->Listen(metrics->host, metrics->port);
        // Listen returns the bound port, so 0 can only mean failure, even when port 0 was asked
        // for.
        if (bound == 0) {
            c.Error(ErrorCode::PortBusy,
                    QCoreApplication::translate("velq-cli", "端口已被占用: %1").arg(metrics->text));
            return kExitUsage;
        }
        c.Note(QStringLiteral("metrics: http://%1/metrics").arg(HostPort(metrics->host, bound)));
    }

    // mqtt is declared before poll and therefore outlives it. It gets the schedule only here,
    // where no early return is left before the Stop at the end.
    if (mqtt)
        mqtt->Start(poll);

    // Signals only set a flag; the loop looks at it often enough to end at once.
    QTimer watch;
    // Checked every 100 ms, so a signal ends the loop about a tenth of a second later at worst
    // when the loop is idle. The 0 given to exit only ends exec, whose result is not used; Run
    // returns kExitDone itself.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (SignalGuard::Interrupted())
            QCoreApplication::exit(0);
    });
    watch.start(100);
    poll.Start();
    // Readiness is told once the requested sockets are bound and polling has been started.
    TellReady();
    QCoreApplication::exec();
    TellStopping();
    // The source of the readings stops first, then those that pass them on: the broker connection,
    // and last the Modbus TCP clients.
    poll.Stop();
    if (mqtt)
        mqtt->Stop();
    if (tcp)
        tcp->Close();
    return kExitDone;
}

}  // namespace

std::unique_ptr<Command> MakeServeCommand() {
    return std::make_unique<ServeCommand>();
}

}  // namespace velq::cli
