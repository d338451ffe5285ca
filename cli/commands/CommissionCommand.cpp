// commission: one module after another from the factory settings to its own
// station and the template's configuration, each recorded.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include "cli/CommissionRecord.h"
#include "cli/GlobalOptions.h"
#include "cli/Lists.h"
#include "cli/ModuleSteps.h"
#include "cli/NewModuleWatch.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"

namespace velq::cli {

namespace {

const QCommandLineOption kStations(QStringLiteral("stations"),
                                   QStringLiteral("The stations to give, one module each, in "
                                                  "order, such as 2-40."),
                                   QStringLiteral("LIST"));
const QCommandLineOption kRecord(QStringLiteral("record"),
                                 QStringLiteral("Append a line per module to FILE (CSV)."),
                                 QStringLiteral("FILE"));
const QCommandLineOption kFromStation(QStringLiteral("from-station"),
                                      QStringLiteral("Where a new module answers (default 1)."),
                                      QStringLiteral("N"), QStringLiteral("1"));
const QCommandLineOption kFromBaud(QStringLiteral("from-baud"),
                                   QStringLiteral("The rate a new module answers at (default "
                                                  "9600, 8 N 1)."),
                                   QStringLiteral("R"), QStringLiteral("9600"));

const char kNextModule[] = QT_TRANSLATE_NOOP("velq-cli", "请连接下一个模块");
const char kClash[] = QT_TRANSLATE_NOOP("velq-cli", "总线上有多个模块在出厂站号应答");

// What became of one module.
struct Commissioned {
    std::uint16_t id = 0;
    int station = 0;
    QString failure;                   // empty when it was done
    QStringList notReadBack;           // fields that did not read back as written
    ErrorCode code = ErrorCode::None;  // why the step failed
    // The reboot key went out and was echoed or not answered: the module may
    // have restarted at its new station, which then is no one else's.
    bool keySent = false;
    bool MayHoldStation() const { return keySent && !failure.isEmpty(); }
};

// How often a new module is looked for, and how long a restarted one may take.
constexpr int kPollMs = 300;
constexpr int kConfirmMs = 5000;

LineOptions LineOf(const ModuleConfig& config, const LineOptions& base) {
    LineOptions line = base;
    line.baud = ModuleBaudRows()[static_cast<std::size_t>(config.baud)].rate;
    line.parity = "NOE"[config.parity];
    line.stopBits = config.stop == 0 ? 1 : 2;
    return line;
}

class CommissionCommand : public Command {
  public:
    const char* Name() const override { return "commission"; }
    const char* Synopsis() const override {
        return "TEMPLATE --stations LIST [--record FILE.csv] [--baud R] [--from-station N] "
               "[--from-baud R]";
    }
    const char* Summary() const override {
        return "Gives new modules, one after another, their stations and the template.";
    }
    const char* Details() const override {
        return QT_TRANSLATE_NOOP(
            "velq-cli",
            "For each station of LIST: waits for a module at the factory settings (station 1,\n"
            "9600 8 N 1, or --from-station/--from-baud), reads its random ID, restores\n"
            "TEMPLATE with that station (and --baud when given) including the line settings,\n"
            "verifies it, restarts it with the reboot key and confirms it answers at its new\n"
            "settings; then says 请连接下一个模块. A module that fails a step keeps the "
            "factory\n"
            "settings' station, is not asked again, and its station goes to the next one;\n"
            "one that took the reboot key but does not answer at its new settings keeps its\n"
            "station (可能已写入), and the next module gets the next station.\n"
            "Ctrl-C ends it between modules. Exits 1 when any module failed.\n");
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOptions({kStations, kRecord, kFromStation, kFromBaud});
    }
    int Run(Context& c, const Arguments& a) override;

  private:
    int Prepare(Context& c, const Arguments& a);
    std::unique_ptr<ModuleRequests> Open(const Context& c, const LineOptions& line,
                                         OpenFailure* why = nullptr) const;
    std::unique_ptr<ModuleRequests> WaitForModule(const Context& c, std::uint16_t& id);
    Commissioned Commission(Context& c, ModuleRequests& link, std::uint16_t id, int station);
    QString Configure(const Context& c, ModuleRequests& link, const ModuleConfig& wanted,
                      QStringList& notReadBack) const;
    QString Confirm(const Context& c, int station) const;
    void Report(const Context& c, const Commissioned& m);

    ModuleConfig m_template;
    bool m_baudGiven = false;
    std::vector<int> m_stations;
    std::optional<CommissionRecord> m_record;
    bool m_recordFailed = false;  // a module's line is missing from the record
    std::uint8_t m_fromStation = 1;
    LineOptions m_factory;
    NewModuleWatch m_watch;  // the modules done or failed in this run
};

int CommissionCommand::Prepare(Context& c, const Arguments& a) {
    const QStringList params = a.Params();
    if (params.size() != 1)
        return Usage(c, QStringLiteral("commission takes one TEMPLATE file"));
    const auto stations = NumberList(a.Value(kStations), 1, 255);
    if (!stations)
        return Usage(c, QStringLiteral("--stations takes the stations to give, such as 2-40"));
    m_stations = *stations;
    const auto from = Integer(a.Value(kFromStation), 1, 255);
    const auto fromBaud = Integer(a.Value(kFromBaud), 1, 4000000);
    if (!from || !fromBaud)
        return Usage(c, QStringLiteral("--from-station takes 1 to 255, --from-baud a rate"));
    m_fromStation = static_cast<std::uint8_t>(*from);
    m_factory = c.line;
    m_factory.baud = *fromBaud;
    m_factory.parity = 'N';
    m_factory.stopBits = 1;
    if (a.IsSet(kRecord))
        m_record.emplace(a.Value(kRecord));
    auto wanted = LoadFile(c, params[0]);
    if (!wanted)
        return kExitUsage;
    m_template = *wanted;
    if (a.GlobalSet(kBaudOption)) {
        const auto baud = ParseFieldValue(ConfigField::Baud, QString::number(c.line.baud));
        if (auto* refused = std::get_if<QString>(&baud)) {
            c.Error(ErrorCode::Usage, *refused);
            return kExitUsage;
        }
        m_template.baud = std::get<std::int32_t>(baud);
    }
    if (m_template.stop == 1)
        return Usage(c, QStringLiteral("commission cannot confirm a module at 1.5 stop bits"));
    return kExitDone;
}

std::unique_ptr<ModuleRequests> CommissionCommand::Open(const Context& c, const LineOptions& line,
                                                        OpenFailure* why) const {
    auto opened = c.lines->Open(line);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        if (why)
            *why = *failure;
        return nullptr;
    }
    auto link = std::move(std::get<std::unique_ptr<ModuleRequests>>(opened));
    if (c.trace)
        link->SetTrace(c.err);
    link->SetLateWindow(c.settings.LateWindowMs);
    return link;
}

int CommissionCommand::Run(Context& c, const Arguments& a) {
    if (const int code = Prepare(c, a); code != kExitDone)
        return code;
    int code = kExitDone;
    for (std::size_t next = 0; next < m_stations.size();) {
        c.Note(QCoreApplication::translate("velq-cli", kNextModule));
        std::uint16_t id = 0;
        auto link = WaitForModule(c, id);
        if (!link)
            break;  // a signal: the base says so
        c.lastCode = ErrorCode::None;
        Commissioned m = Commission(c, *link, id, m_stations[next]);
        link.reset();  // the port is opened again at the module's new settings
        if (m.failure.isEmpty())
            m.failure = Confirm(c, m.station);
        // Each step that fails says why, with its code.
        if (!m.failure.isEmpty())
            m.code = c.lastCode;
        Report(c, m);
        m_watch.Seen(id);
        // A station a module may hold is given to no other: two modules at
        // one station answer every request at once.
        if (m.failure.isEmpty() || m.MayHoldStation())
            ++next;
        if (!m.failure.isEmpty())
            code = kExitModule;
    }
    // A module done but not in the record is no run to trust.
    return m_recordFailed ? kExitUsage : code;
}

// A module that answers at the factory settings and has not been seen in this
// run; nothing when a signal came first.
std::unique_ptr<ModuleRequests> CommissionCommand::WaitForModule(const Context& c,
                                                                 std::uint16_t& id) {
    std::unique_ptr<ModuleRequests> link;
    for (auto next = c.lines->NowMs(); !SignalGuard::Interrupted();
         next += kPollMs, c.lines->WaitUntil(next)) {
        if (!link)
            link = Open(c, m_factory);  // the adapter may come and go between modules
        if (!link)
            continue;
        link->SetTimeout(std::min(c.line.timeoutMs, kPollMs));
        const LinkResult r = link->Run(ReadRandomId(m_fromStation).request);
        const NewModuleWatch::Verdict verdict = m_watch.Look(r);
        if (verdict == NewModuleWatch::Verdict::Take) {
            id = r.values[0];
            link->SetTimeout(c.line.timeoutMs);
            return link;
        }
        if (verdict == NewModuleWatch::Verdict::Clash)
            c.Error(ErrorCode::Clash, QCoreApplication::translate("velq-cli", kClash));
        // Opened afresh for the next look: the module, or its adapter, may
        // have been swapped meanwhile.
        if (!r.Ok())
            link.reset();
    }
    return nullptr;
}

Commissioned CommissionCommand::Commission(Context& c, ModuleRequests& link, std::uint16_t id,
                                           int station) {
    Commissioned m{id, station, {}, {}};
    c.station = m_fromStation;
    ModuleConfig wanted = m_template;
    wanted.station = station;
    m.failure = Configure(c, link, wanted, m.notReadBack);
    if (!m.failure.isEmpty())
        return m;
    const ModbusRequest reboot = Reboot(m_fromStation, c.settings.RebootKey).request;
    const LinkResult r = link.Run(reboot);
    if (r.Ok())
        m.keySent = true;
    else
        c.Error(CodeOf(r),
                QStringLiteral("%1: %2").arg(What(reboot), ErrorText(r, link.Timeout())));
    // Without an answer the module may have restarted before it could echo:
    // whether it did, its confirmation at the new settings tells.
    if (r.error == LinkResult::Error::Timeout)
        m.keySent = true;
    else if (!r.Ok())
        m.failure = QStringLiteral("the reboot key was not taken");
    return m;
}

// The template written with the module's new station, read back and verified;
// empty when all went well, else the step that failed (already said).
QString CommissionCommand::Configure(const Context& c, ModuleRequests& link,
                                     const ModuleConfig& wanted, QStringList& notReadBack) const {
    const auto now = ReadConfig(c, link);
    if (!now)
        return QStringLiteral("reading the configuration");
    const auto writes = RestoreWrites(m_fromStation, *now, wanted, true);
    for (const ConfigWrite& w : writes)
        if (!RunOrSay(c, link, w.request))
            return QStringLiteral("writing ") + FieldName(w.field);
    RegisterImage back;
    for (const ModbusRequest& r : ReadBackReads(m_fromStation, writes)) {
        const auto result = RunOrSay(c, link, r);
        if (!result)
            return QStringLiteral("reading back");
        StoreReadValues(r, result->values, back);
    }
    notReadBack = Names(UnconfirmedWrites(writes, back));
    const auto held = ReadConfig(c, link);
    if (!held)
        return QStringLiteral("verifying");
    for (const ConfigDifference& d : Compare(*held, wanted, true).compared)
        if (!notReadBack.contains(FieldName(d.field)))
            notReadBack << FieldName(d.field);
    if (!notReadBack.isEmpty()) {
        c.Error(ErrorCode::NotReadBack,
                QStringLiteral("did not read back: %1").arg(notReadBack.join(", ")));
        return QStringLiteral("verifying");
    }
    return {};
}

// After its restart the module must answer at its new settings. It draws a
// new random ID at every start, so the ID cannot tell it apart there.
QString CommissionCommand::Confirm(const Context& c, int station) const {
    ModuleConfig wanted = m_template;
    wanted.station = station;
    const LineOptions line = LineOf(wanted, c.line);
    Lines& lines = *c.lines;
    const std::int64_t until = lines.NowMs() + kConfirmMs;
    LinkResult last;
    // A signal does not cut this short: the module in hand is finished first.
    for (auto next = lines.NowMs(); lines.NowMs() < until; next += kPollMs) {
        OpenFailure why;
        auto link = Open(c, line, &why);
        if (!link) {
            c.lastCode = CodeOf(why);
            return QStringLiteral("the port did not open at %1 baud").arg(line.baud);
        }
        link->SetTimeout(std::min(c.line.timeoutMs, kPollMs));
        last = link->Run(ReadRandomId(static_cast<std::uint8_t>(wanted.station)).request);
        if (last.Ok())
            return {};
        link.reset();
        lines.WaitUntil(next + kPollMs, Lines::Wait::Whole);
    }
    c.Error(last.Ok() ? ErrorCode::NoAnswer : CodeOf(last),
            QStringLiteral("no answer at station %1, %2 baud after the restart (%3)")
                .arg(wanted.station)
                .arg(line.baud)
                .arg(ErrorText(last, std::min(c.line.timeoutMs, kPollMs))));
    return QStringLiteral("not answering at its new settings");
}

void CommissionCommand::Report(const Context& c, const Commissioned& m) {
    const QString time = Now();
    const QString result = m.failure.isEmpty()  ? QStringLiteral("ok")
                           : m.MayHoldStation() ? QStringLiteral("可能已写入: ") + m.failure
                                                : m.failure;
    if (c.json) {
        QJsonObject line{
            {QStringLiteral("time"), time},
            {QStringLiteral("id"), m.id},
            {QStringLiteral("station"), m.station},
            {QStringLiteral("ok"), m.failure.isEmpty()},
            {QStringLiteral("result"), result},
            {QStringLiteral("not_read_back"), QJsonArray::fromStringList(m.notReadBack)}};
        if (!m.failure.isEmpty())
            line.insert(QStringLiteral("code"), CodeName(m.code));
        // A line per module, read as it comes.
        c.PrintJsonLine(Document("commissioned", line));
    } else if (m.failure.isEmpty())
        c.Say(QStringLiteral("station %1: module %2 done").arg(m.station).arg(m.id));
    else if (m.MayHoldStation())
        c.Say(QCoreApplication::translate(
                  "velq-cli",
                  "module %1 failed (%2): station %3 可能已写入, the next module "
                  "gets the next station")
                  .arg(QString::number(m.id), m.failure, QString::number(m.station)));
    else
        c.Say(QStringLiteral("module %1 failed (%2): station %3 goes to the next module")
                  .arg(QString::number(m.id), m.failure, QString::number(m.station)));
    if (!m_record)
        return;
    QString error;
    if (!m_record->Append(CommissionRecord::Line(time, m.id, m.station, result, m.notReadBack),
                          error)) {
        c.Error(CodeOf(m_record->Fault()), error);
        m_recordFailed = true;
    }
}

}  // namespace

std::unique_ptr<Command> MakeCommissionCommand() {
    return std::make_unique<CommissionCommand>();
}

}  // namespace velq::cli
