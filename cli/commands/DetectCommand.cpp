// detect: ports and rates in the window's order, until a module answers.
#include <QCoreApplication>
#include <QJsonObject>

#include "cli/CliText.h"
#include "cli/Hex.h"
#include "cli/Lists.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "detect/cAutoComm.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "modbus/ModbusRequest.h"
#include "serial/NetworkAddress.h"
#include "serial/PortFacts.h"
#include "serial/PortMap.h"

namespace velq::cli {

namespace {

// Finds a module by asking for five registers and stopping at the first usable reply. Run sorts
// the work into two ways: a network address goes to DetectStations, which keeps one connection
// open and changes the station number, while serial ports go through Probe, which opens the port
// anew for each rate. Run fills m_ports and m_bauds before the loops that read them, and each Try
// value that Probe gives back decides whether the loops go on, leave the port or end. Progress
// goes to c.err as the search moves along, and the result itself is printed by whichever method
// got the answer.
const QCommandLineOption kPorts(QStringLiteral("ports"),
                                QStringLiteral("Port numbers to try, such as 1-16 or 1,3,5-8 "
                                               "(default: 1-16 and every port above them "
                                               "that is there)."),
                                QStringLiteral("LIST"));
const QCommandLineOption kBauds(QStringLiteral("bauds"),
                                QStringLiteral("Rates to try on each port, in this order (default: "
                                               "the window's, 300 to 115200)."),
                                QStringLiteral("LIST"));
const QCommandLineOption kStations(QStringLiteral("stations"),
                                   QStringLiteral("With --port tcp://... or mbap://...: stations "
                                                  "to try, in this order (default 1-247)."),
                                   QStringLiteral("LIST"), QStringLiteral("1-247"));

// The window's order of rates.
std::vector<int> DetectionBauds() {
    // The rates are copied into the returned vector, because the engine that lists them lives only
    // as long as this call.
    const cAutoComm engine;
    return {engine.BaudList().begin(), engine.BaudList().end()};
}

class DetectCommand : public Command {
  public:
    const char* Name() const override { return "detect"; }
    const char* Synopsis() const override {
        return "[--ports LIST | --port COMn] [--bauds LIST] | --port URL [--stations LIST]";
    }
    const char* Summary() const override {
        return "Tries ports and rates in the window's order and prints the first that answers.";
    }
    const char* Details() const override {
        return "One stop bit, no parity, the window's probe (station 0, five registers from 0).\n"
               "With --port COMn (or a device) only that port is tried. Replies that overlap (a\n"
               "bus of several modules all answer station 0) end it with exit 1: scan the bus.\n"
               "Over a network port (--port tcp://HOST:PORT or mbap://HOST[:PORT]) the rate is\n"
               "the gateway's: the probe goes to each station of --stations in turn instead.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOption(kPorts);
        p.addOption(kBauds);
        p.addOption(kStations);
    }
    // Without --port the command searches by itself, so a missing port is no error here.
    bool NeedsPort() const override { return false; }
    int Run(Context& c, const Arguments& a) override;

  private:
    // What Run does next. NoAnswer and NextRate both go on to the next rate; NextPort skips the
    // rates left for this port. Answered and Garbled end the search, with kExitDone and
    // kExitModule.
    enum class Try { Answered, NoAnswer, Garbled, NextRate, NextPort };
    Try Probe(const Context& c, Progress& progress, const QString& name, int baud) const;
    int DetectStations(Context& c, const Arguments& a) const;

    // Both lists serve the serial search alone. Ports are appended one by one, so Run clears this
    // list first; m_bauds is assigned whole.
    QStringList m_ports;
    std::vector<int> m_bauds;
};

// Options are checked before a port is opened, so a usage error sends nothing. A network address
// leaves before the port and rate lists are built, as neither has a meaning there.
int DetectCommand::Run(Context& c, const Arguments& a) {
    if (!a.Params().isEmpty())
        return Usage(c, QStringLiteral("detect takes no arguments besides its options"));
    if (LooksLikeNetworkAddress(c.line.port.toStdString()))
        return DetectStations(c, a);
    m_ports.clear();
    const auto com = [](int port) { return QStringLiteral("COM%1").arg(port); };
    if (!c.line.port.isEmpty()) {
        // The one port asked for, and only that.
        if (a.IsSet(kPorts))
            return Usage(c, QStringLiteral("--port and --ports: give one"));
        m_ports << c.line.port;
    } else if (a.IsSet(kPorts)) {
        // Numbers outside 1 to 100 give no list and end in the usage text. With 2,5-7 the names
        // tried are COM2, COM5, COM6 and COM7.
        const auto ports = NumberList(a.Value(kPorts), 1, 100);
        if (!ports)
            return Usage(c,
                         QStringLiteral("--ports takes numbers 1 to 100, such as 1-16 or 2,5-7"));
        for (int port : *ports)
            m_ports << com(port);
    } else {
        // The window's ports 1 to 16, then every port above them that is
        // there: a USB adapter is COM33 or higher.
        for (int port = cAutoComm::kFirstPort; port <= cAutoComm::kLastPort; ++port)
            m_ports << com(port);
        // The test below keeps a present port such as COM3 from being tried twice, since the loop
        // above has already added it.
        for (int port : PresentPorts(PortMap()))
            if (port > cAutoComm::kLastPort)
                m_ports << com(port);
    }
    if (a.IsSet(kBauds)) {
        // The order given is the order tried, so a likely rate put first shortens the search.
        const auto bauds = NumberList(a.Value(kBauds), 1, 4000000);
        if (!bauds)
            return Usage(c, QStringLiteral("--bauds takes rates, such as 9600,19200"));
        m_bauds = *bauds;
    } else {
        m_bauds = DetectionBauds();
    }
    Progress progress(c.err, QStringLiteral("detect"), 0, c.quiet);
    // Ports are the outer loop: COM1 goes through its rates before COM2 is touched. With 2 ports
    // and 3 rates that is at most 6 probes.
    for (const QString& port : m_ports) {
        for (int baud : m_bauds) {
            // Looked at between probes, so a signal takes effect before the next port is opened.
            // The search is then unfinished, hence the exit code of a search that found nothing.
            if (SignalGuard::Interrupted())
                return kExitModule;
            const Try t = Probe(c, progress, port, baud);
            if (t == Try::Answered)
                return kExitDone;
            if (t == Try::Garbled)
                return kExitModule;
            // Leaves the rate loop only. A port that cannot be opened costs one try instead of one
            // per rate.
            if (t == Try::NextPort)
                break;
        }
    }
    // Reached when the lists run out, also when no port could be opened at all: the reasons are in
    // the progress lines, and the exit code is still the module's, not the port's.
    c.Error(ErrorCode::NotFound, QCoreApplication::translate("velq-cli", "未找到模块"));
    return kExitModule;
}

// One try at one port and rate. It changes no member and reports to Run through the returned Try;
// the messages for the user are printed here, where the reason is known.
DetectCommand::Try DetectCommand::Probe(const Context& c, Progress& progress, const QString& name,
                                        int baud) const {
    // The window's probe: station 0, five registers from 0x0000.
    const ModbusRequest probe{0, fn::ReadHolding, 0x0000, 5, {}};
    // Works on a copy, so what is set for this try does not reach the next one or the context.
    // Parity and stop bits from the command line are overridden; the settings not named below stay
    // as given.
    LineOptions line = c.line;
    line.port = name;
    line.baud = baud;
    line.parity = 'N';
    line.stopBits = 1;
    // The probe is 6 bytes (station, function, two for the address, two for the count) and 2 of
    // CRC, 8 on the wire. The wait is worked out for each rate, as the same bytes take 32 times
    // longer at 300 baud than at 9600.
    line.timeoutMs = cAutoComm::ReplyTimeout(RequestBytes(probe).size() + 2, baud);
    // Silence is the normal outcome for most tries, and a retry would lengthen each of them.
    line.retries = 0;
    // The variant holds either the failure or the link, and owns it. The link is released when
    // this method returns, before Run tries the same port at another rate.
    auto opened = c.lines->Open(line);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        // A rate the line cannot run is passed over; any other failure
        // leaves the port, as the window's scan does, and is the port's, not
        // the rate's: "COM6: 串口不存在".
        const bool rate = failure->kind == OpenFailure::Kind::Rate;
        QString why = failure->text;
        // The text before %1 in the translated message tells whether the reason still carries the
        // "cannot open" wording. "打开COM6失败: 串口不存在" starts with "打开", so it is cut after its first
        // ": " and "串口不存在" is left, which the progress line puts behind the port's name. Using the
        // translated template keeps this working in other languages.
        const QString openPrefix = QCoreApplication::translate("velq-cli", "打开%1失败: %2")
                                       .section(QStringLiteral("%1"), 0, 0);
        if (const auto colon = why.indexOf(QStringLiteral(": "));
            why.startsWith(openPrefix) && colon >= 0)
            why = why.mid(colon + 2);
        progress.Line(rate ? QStringLiteral("%1 %2: %3").arg(name, QString::number(baud), why)
                           : QStringLiteral("%1: %2").arg(name, why));
        return rate ? Try::NextRate : Try::NextPort;
    }
    auto& link = *std::get<std::unique_ptr<ModuleRequests>>(opened);
    // --trace wins when both are given; the monitor style is for --verbose alone.
    if (c.trace)
        link.SetTrace(c.err);
    else if (c.verbose)
        link.SetTrace(c.err, ModuleRequests::TraceStyle::Monitor);
    Bytes reply;
    const bool ok = link.Probe(probe, reply).Ok();
    // Tested before ok: overlapping replies can also fail the probe, and would then pass for
    // silence and send the search on to other rates.
    if (cAutoComm::ProbeReplyGarbled(reply)) {
        // Every module on a bus answers station 0 at once: the line is there,
        // the stations are found one by one.
        c.Error(ErrorCode::Clash,
                QCoreApplication::translate("velq-cli",
                                            "%1 %2: 可能有多个模块同时应答, 请用 velq-cli scan")
                    .arg(name, QString::number(baud)));
        return Try::Garbled;
    }
    // Any other failed probe counts as no answer, and Run goes on with the next rate.
    if (!ok) {
        progress.Line(QCoreApplication::translate("velq-cli", "%1 %2: 通讯超时")
                          .arg(name, QString::number(baud)));
        return Try::NoAnswer;
    }
    progress.Line(QCoreApplication::translate("velq-cli", "%1 %2: 通讯正常")
                      .arg(name, QString::number(baud)));
    if (c.json)
        c.PrintJson(Document("detect", {{QStringLiteral("port"), name},
                                        {QStringLiteral("device"), ResolvePort(name)},
                                        {QStringLiteral("baud"), baud},
                                        {QStringLiteral("reply"), HexFrame(reply)}}));
    else
        c.Say(QStringLiteral("%1 at %2 baud (one stop bit, no parity) answers: %3")
                  .arg(name, QString::number(baud), HexFrame(reply)));
    return Try::Answered;
}

// The search behind a gateway. Unlike Probe it opens the line once and keeps it for the whole
// list, so a line that cannot be opened ends the command with kExitPort.
int DetectCommand::DetectStations(Context& c, const Arguments& a) const {
    const auto stations = NumberList(a.Value(kStations), 1, 247);
    if (!stations)
        return Usage(c, QStringLiteral("--stations takes numbers 1 to 247, such as 1-16 or 2,5-7"));
    // The 8 passed below is the length of the probe with its CRC, as in Probe.
    LineOptions line = c.line;
    // Each station gets the time a module at 9600 baud needs for the probe;
    // a gateway adds little to that on its own line.
    line.timeoutMs = cAutoComm::ReplyTimeout(8, 9600);
    line.retries = 0;
    auto opened = c.lines->Open(line);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        c.Error(CodeOf(*failure), failure->text);
        return kExitPort;
    }
    auto& link = *std::get<std::unique_ptr<ModuleRequests>>(opened);
    if (c.trace)
        link.SetTrace(c.err);
    Progress progress(c.err, QStringLiteral("detect"), 0, c.quiet);
    const QString name = c.line.port;
    for (int station : *stations) {
        if (SignalGuard::Interrupted())
            return kExitModule;
        const ModbusRequest probe{
            static_cast<std::uint8_t>(station), fn::ReadHolding, 0x0000, 5, {}};
        const LinkResult r = link.Run(probe);
        // A gateway answers for a station that is not there with exception
        // 0A or 0B; any other exception comes from a module.
        const bool answered = r.Ok() || (r.error == LinkResult::Error::Exception &&
                                         r.exception != 0x0A && r.exception != 0x0B);
        // Exception 02 counts as an answer, since a module had to be there to refuse the
        // registers. Exception 0B, a timeout and other errors lead here and on to the next
        // station.
        if (!answered) {
            progress.Line(QStringLiteral("%1 station %2: %3")
                              .arg(name, QString::number(station),
                                   r.error == LinkResult::Error::Timeout
                                       ? QCoreApplication::translate("velq-cli", "通讯超时")
                                       : ErrorText(r, line.timeoutMs)));
            // Done before the next station is asked, so that a late reply to this probe is not
            // left over for it.
            link.Flush();
            continue;
        }
        progress.Line(QCoreApplication::translate("velq-cli", "%1 station %2: 通讯正常")
                          .arg(name, QString::number(station)));
        // The module's reply as it would be on its line.
        Bytes reply{static_cast<std::uint8_t>(station)};
        // The link gives values, not bytes, so the frame is built again for display. Five
        // registers from station 1 become 01 03 0A, ten data bytes and the CRC, 15 bytes in all.
        if (r.Ok()) {
            reply.push_back(fn::ReadHolding);
            reply.push_back(static_cast<std::uint8_t>(2 * r.values.size()));
            for (std::uint16_t v : r.values) {
                // Modbus sends the high byte first: 0x1234 goes out as 12 34.
                reply.push_back(static_cast<std::uint8_t>(v >> 8));
                reply.push_back(static_cast<std::uint8_t>(v & 0xFF));
            }
        } else {
            // An exception reply has the top bit of the function set and one code byte: 83 02
            // after the station, for exception 02.
            reply.push_back(fn::ReadHolding | 0x80);
            reply.push_back(r.exception);
        }
        // Comes last, as the CRC covers the bytes before it.
        reply = WithCRC(std::move(reply));
        if (c.json)
            c.PrintJson(QJsonObject{{QStringLiteral("port"), name},
                                    {QStringLiteral("station"), station},
                                    {QStringLiteral("reply"), HexFrame(reply)}});
        else
            c.Say(QStringLiteral("%1 station %2 answers: %3")
                      .arg(name, QString::number(station), HexFrame(reply)));
        return kExitDone;
    }
    c.Error(ErrorCode::NotFound, QStringLiteral("no module answered"));
    return kExitModule;
}

}  // namespace

// The class is local to this file, so callers get it as a plain Command and own it.
std::unique_ptr<Command> MakeDetectCommand() {
    return std::make_unique<DetectCommand>();
}

}  // namespace velq::cli
