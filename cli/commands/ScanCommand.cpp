// scan: every station of a list read once, the table of those that answered.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include "cli/CliText.h"
#include "cli/CycleDriver.h"
#include "cli/Lists.h"
#include "cli/ModuleRequests.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "device/NumberText.h"
#include "device/StationSurvey.h"
#include "serial/BaudRates.h"
#include "serial/HexText.h"
#include "session/BusScan.h"

namespace velq::cli {

namespace {

// Reads each listed station once through BusScan and prints those that gave some reply as text,
// CSV or JSON. Run checks all options before it opens the port, attaches its handlers before it
// starts the scan, and then drives the cycle until the Finished handler has stored a summary.
// Afterwards RowOf reduces the scan's findings to rows, which RowJson and RowFields render. The
// handlers capture locals of Run by reference, so they are valid only while Run is executing.
const QCommandLineOption kStations(QStringLiteral("stations"),
                                   QStringLiteral("Stations to read, such as 1-247 or 1,5,17 "
                                                  "(default 1-247)."),
                                   QStringLiteral("A-B|LIST"), QStringLiteral("1-247"));
// No default value is set on the option itself: Run starts from the ScanWaitMs setting and
// replaces it only when --wait is given.
const QCommandLineOption kWait(QStringLiteral("wait"),
                               QStringLiteral("What a station may take to answer, in ms, beyond "
                                              "the line time of its request and reply (default: "
                                              "ScanWaitMs, 60)."),
                               QStringLiteral("MS"));
const QCommandLineOption kCsv(QStringLiteral("csv"), QStringLiteral("Print the table as CSV."));

// As the JSON and the CSV carry it; said to a person in the language.
const char kClash[] = QT_TRANSLATE_NOOP("velq-cli", "数据冲突 (可能有重复站号)");

// kind decides which other fields count: survey holds data only for Module and exception only for
// Exception. Otherwise they keep their defaults and must not be shown.
struct Row {
    int station = 0;
    enum class Kind { Module, Clash, Exception } kind = Kind::Module;
    StationSurvey survey;
    std::uint8_t exception = 0;
};

class ScanCommand : public Command {
  public:
    const char* Name() const override { return "scan"; }
    const char* Synopsis() const override {
        return "[--stations A-B|LIST] [--wait MS] [--json|--csv]";
    }
    const char* Summary() const override {
        return "Reads every station once and lists those that answer (exit 1: none did).";
    }
    const char* Details() const override {
        return "One read of 0x001E..0x0023 per station, at the line settings of --port. A "
               "silent\nstation costs the line time of request and reply plus --wait. Garbled "
               "replies\nare listed as a clash: more than one module has that station.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOption(kStations);
        p.addOption(kWait);
        p.addOption(kCsv);
    }
    int Run(Context& c, const Arguments& a) override;
};

// Reduces the scan's station kinds to the three that are printed. Whatever brought no usable data
// and no exception code becomes a clash, including a Silent entry.
Row RowOf(const ScanStation& s) {
    Row row;
    row.station = s.station;
    switch (s.kind) {
        case StationKind::Clash:
        case StationKind::Silent:
            row.kind = Row::Kind::Clash;
            break;
        case StationKind::Exception:
            row.kind = Row::Kind::Exception;
            row.exception = s.exceptionCode;
            break;
        case StationKind::Answered:
            // A station can count as answered and still have no survey. Making it a clash keeps
            // the rule that a Module row has its survey filled in.
            row.kind = s.survey ? Row::Kind::Module : Row::Kind::Clash;
            if (s.survey)
                row.survey = *s.survey;
            break;
    }
    return row;
}

// The keys depend on the kind: a reader tells a clash or an exception by the presence of that key,
// and the survey keys appear only for a module. station is in every object.
QJsonObject RowJson(const Row& r) {
    QJsonObject o{{QStringLiteral("station"), r.station}};
    switch (r.kind) {
        case Row::Kind::Clash:
            o.insert(QStringLiteral("clash"), true);
            o.insert(QStringLiteral("status"), QString::fromUtf8(kClash));
            break;
        case Row::Kind::Exception:
            o.insert(QStringLiteral("exception"), r.exception);
            break;
        case Row::Kind::Module:
            o.insert(QStringLiteral("id"), r.survey.randomId);
            // The division by 10.0 keeps the fraction: 253 tenths become 25.3, where an integer
            // division would give 25.
            o.insert(QStringLiteral("temperature"), r.survey.temperatureTenths / 10.0);
            // The survey holds an index, so the rate is taken from its text and turned into a
            // number: "9600" becomes 9600. A text that is not a number would give 0.
            o.insert(QStringLiteral("baud"),
                     QString::fromStdString(SurveyBaudText(r.survey.baudIndex)).toInt());
            o.insert(QStringLiteral("stopBits"),
                     QString::fromStdString(SurveyStopBitsText(r.survey.stopIndex)));
            o.insert(QStringLiteral("parity"),
                     QString::fromStdString(SurveyParityText(r.survey.parityIndex)));
            break;
    }
    return o;
}

// The cells of a row: for the CSV as they stand, for people in the language.
QStringList RowFields(const Row& r, bool forPeople = false) {
    // Every row has seven cells in the order of the CSV header. A clash has only station and
    // status, so five empty cells between them keep the status in the last column.
    if (r.kind == Row::Kind::Clash)
        return {QString::number(r.station),
                {},
                {},
                {},
                {},
                {},
                forPeople ? QCoreApplication::translate("velq-cli", kClash)
                          : QString::fromUtf8(kClash)};
    if (r.kind == Row::Kind::Exception)
        return {QString::number(r.station),
                {},
                {},
                {},
                {},
                {},
                QStringLiteral("exception %1").arg(Hex(r.exception, 2, HexLetters::Lower))};
    return {QString::number(r.station),
            QString::number(r.survey.randomId),
            QString::fromStdString(TenthsText(r.survey.temperatureTenths)),
            QString::fromStdString(SurveyBaudText(r.survey.baudIndex)),
            QString::fromStdString(SurveyStopBitsText(r.survey.stopIndex)),
            QString::fromStdString(SurveyParityText(r.survey.parityIndex)),
            QStringLiteral("ok")};
}

int ScanCommand::Run(Context& c, const Arguments& a) {
    if (!a.Params().isEmpty())
        return Usage(c, QStringLiteral("scan takes no arguments besides its options"));
    // Station 0 is let through here so that it can be refused below with its own message; a number
    // above 247 fails right away.
    const auto stations = NumberList(a.Value(kStations), 0, 247);
    if (!stations || stations->empty())
        return Usage(c,
                     QStringLiteral("--stations takes stations 1 to 247, such as 1-247 or 1,5,17"));
    // One 0 refuses the whole list, so "0,5" reads nothing. A broadcast is not answered, which
    // makes it useless for a scan.
    if (std::find(stations->begin(), stations->end(), 0) != stations->end()) {
        c.Error(ErrorCode::Usage,
                QCoreApplication::translate("velq-cli", "站地址0为广播地址, 不能读取"));
        return kExitUsage;
    }
    int waitMs = c.settings.ScanWaitMs;
    if (a.IsSet(kWait)) {
        bool ok = false;
        waitMs = a.Value(kWait).toInt(&ok);
        // The conversion flag is tested as well as the range, since toInt returns 0 for text that
        // is not a number. Only the option is checked here; the setting is used as it stands.
        if (!ok || waitMs < SystemSettings::kScanWaitMsMin ||
            waitMs > SystemSettings::kScanWaitMsMax)
            return Usage(c, QStringLiteral("--wait takes %1 to %2 ms")
                                .arg(SystemSettings::kScanWaitMsMin)
                                .arg(SystemSettings::kScanWaitMsMax));
    }
    if (c.json && a.IsSet(kCsv))
        return Usage(c, QStringLiteral("--json and --csv: give one of them"));

    // The core's scan on the cycle: the same wait and the same verdict for
    // every station as 扫描总线 in the window.
    int code = kExitDone;
    // When no link comes back, the exit code to return has been left in code.
    auto link = OpenLink(c, code);
    if (!link)
        return code;

    // Drops repeats while keeping the order: 5,1,5 becomes 5,1. Besides saving a second read, this
    // keeps the loop that builds the rows from listing station 5 twice.
    std::vector<int> asked;
    for (int station : *stations)
        if (std::find(asked.begin(), asked.end(), station) == asked.end())
            asked.push_back(station);
    ModuleLink& line = link->Link();
    BusScan scan(line.Cycle(), line.Comm(), line.Timers());
    Progress progress(c.err, QStringLiteral("scan"), static_cast<int>(asked.size()), c.quiet);
    std::optional<ScanSummary> ended;
    // All three handlers are attached before Start, so that no early event is missed.
    scan.Listed().Attach([&](const ScanStation& s) {
        progress.Line(RowFields(RowOf(s), true).join(QStringLiteral(" ")));
    });
    // The number of stations done is also the index of the next one: for 1,5,17 a count of 1 names
    // station 5. At 3 there is no next station, and the test keeps the index inside the list.
    scan.Progress().Attach([&](int done, int) {
        if (done < static_cast<int>(asked.size()))
            progress.Step(done,
                          QStringLiteral("station %1").arg(asked[static_cast<std::size_t>(done)]));
    });
    scan.Finished().Attach([&](const ScanSummary& s) { ended = s; });
    // front is valid because an empty list was refused above.
    progress.Step(0, QStringLiteral("station %1").arg(asked.front()));
    if (!scan.Start(asked, waitMs)) {
        progress.Finish();
        c.Error(ErrorCode::PortFailed, QCoreApplication::translate("velq-cli", "串口未打开!"));
        return kExitPort;
    }
    bool interrupted = false;
    link->Driver().RunUntil([&] {
        // The flag makes Cancel run once, although this condition is tested again and again. The
        // loop does not stop at the signal; it goes on until the scan reports its end.
        if (!interrupted && SignalGuard::Interrupted()) {
            interrupted = true;
            scan.Cancel();
        }
        return ended.has_value();
    });
    progress.Finish();
    if (!ended)
        scan.Cancel();
    // When the port is gone, the run ends with an error and no table, even if some stations had
    // already been found.
    if (ended->end == ScanSummary::End::PortLost || ended->end == ScanSummary::End::PortClosed) {
        c.Error(ErrorCode::LineFailed,
                QCoreApplication::translate("velq-cli", "%1: 串口已断开").arg(c.line.port));
        return kExitPort;
    }
    // In the order the stations were asked.
    std::vector<Row> rows;
    // Walking the asked list gives its order whatever order the findings have: with 1,5,17 asked
    // and 17 and 1 found, the rows are 1 and 17. A station without a finding gets no row.
    for (int station : asked)
        for (const ScanStation& s : scan.Found())
            if (s.station == station)
                rows.push_back(RowOf(s));

    // JSON and CSV keep their form when nothing was found, as an empty list or the header alone.
    // Only the plain text says that no station answered.
    if (c.json) {
        QJsonArray list;
        for (const Row& r : rows)
            list.append(RowJson(r));
        c.PrintJson(Document("scan", {{QStringLiteral("port"), c.line.port},
                                      {QStringLiteral("baud"), c.line.baud},
                                      {QStringLiteral("waitMs"), waitMs},
                                      {QStringLiteral("stations"), list}}));
    } else if (a.IsSet(kCsv)) {
        c.Say(QStringLiteral("station,id,temperature,baud,stop_bits,parity,status"));
        for (const Row& r : rows)
            c.Say(RowFields(r).join(QLatin1Char(',')));
    } else if (rows.empty()) {
        c.Say(QStringLiteral("no station answered"));
    } else {
        for (const Row& r : rows) {
            const QStringList f = RowFields(r, true);
            // Only a module row has the middle cells filled; the other kinds show the station and
            // the last cell, the status.
            if (r.kind == Row::Kind::Module)
                c.Say(QStringLiteral("station %1: id %2, temperature %3, %4 baud, stop bits %5, "
                                     "parity %6")
                          .arg(f[0], f[1], f[2], f[3], f[4], f[5]));
            else
                c.Say(QStringLiteral("station %1: %2").arg(f[0], f[6]));
        }
    }
    // A clash or an exception is a row too, so the exit code is kExitDone even when no station
    // could be surveyed.
    return rows.empty() ? kExitModule : kExitDone;
}

}  // namespace

std::unique_ptr<Command> MakeScanCommand() {
    return std::make_unique<ScanCommand>();
}

}  // namespace velq::cli
