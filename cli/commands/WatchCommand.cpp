// watch: CH1 to CH12 of each station again and again, one row or line per read.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>

#include "cli/CliText.h"
#include "cli/Lists.h"
#include "cli/ModuleSteps.h"
#include "cli/SampleStream.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"
#include "session/SafeFile.h"

namespace velq::cli {

namespace {

const QCommandLineOption kInterval(QStringLiteral("interval"),
                                   QStringLiteral("Time between reads in ms (default 1000)."),
                                   QStringLiteral("MS"), QStringLiteral("1000"));
// The default 0 means no limit; Execute tests for it before comparing the number of rows.
const QCommandLineOption kCount(QStringLiteral("count"),
                                QStringLiteral("Stop after N rows (default: until Ctrl-C)."),
                                QStringLiteral("N"), QStringLiteral("0"));
const QCommandLineOption kCsv(QStringLiteral("csv"),
                              QStringLiteral("Write the rows to FILE as CSV."),
                              QStringLiteral("FILE"));
const QCommandLineOption kFormat(QStringLiteral("format"),
                                 QStringLiteral("table, json (one JSON object per line, as "
                                                "--json) or influx (InfluxDB line protocol)."),
                                 QStringLiteral("FORMAT"), QStringLiteral("table"));
const QCommandLineOption kOutput(QStringLiteral("output"),
                                 QStringLiteral("Append the stream to FILE instead of stdout."),
                                 QStringLiteral("FILE"));
// Has no default: without the option the text handed to RotateFromText is empty, which has to come
// back as None and not as an error, or every plain watch would be refused.
const QCommandLineOption kRotate(QStringLiteral("rotate"),
                                 QStringLiteral("With --output: a file for each hour (1h) or "
                                                "day (1d), named FILE-YYYYMMDD[-HH]."),
                                 QStringLiteral("1h|1d"));

const QCommandLineOption kNoReconnect(QStringLiteral("no-reconnect"),
                                      QStringLiteral("End (exit 1) when the port goes away, "
                                                     "instead of opening it again every 2 s."));

// How often a port that went away is tried again, as the window's 自动重连 does.
constexpr std::int64_t kReopenEveryMs = 2000;

enum class Format { Table, JsonLines, Influx };

// Prepare settles the options and the output format; Execute opens the CSV file and runs the loop,
// turning each read into a Sample that Emit sends to the CSV file, the stream or both. It
// overrides Execute because the stations have to be read in turn within each round, not one after
// another to the end.
class WatchCommand : public ModuleCommand {
  public:
    AtBroadcast AtStationZero() const override { return AtBroadcast::Refused; }
    const char* Name() const override { return "watch"; }
    const char* Synopsis() const override {
        return "[--interval MS] [--count N] [--csv FILE] [--format table|json|influx] "
               "[--output FILE [--rotate 1h|1d]] [--no-reconnect]";
    }
    const char* Summary() const override {
        return "Reads CH1 to CH12 again and again, one row per read.";
    }
    const char* Details() const override {
        return "Each row carries an ISO 8601 time; a read that fails is a row with the reason.\n"
               "With several stations each read covers all of them in turn, a row each.\n"
               "--json (or --format json) writes one JSON object per read and line, --format\n"
               "influx InfluxDB line protocol (telegraf's execd input takes it); each line is\n"
               "flushed as it is written.\n"
               "A port that goes away is opened again every 2 s (a line on stderr when it is\n"
               "lost and when it is back; the reads meanwhile are failed rows); with\n"
               "--no-reconnect watch ends instead.\n"
               "Exits 1 when any read of a --count run failed or the port went away with\n"
               "--no-reconnect, 130 when stopped by Ctrl-C.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOptions({kInterval, kCount, kCsv, kFormat, kOutput, kRotate, kNoReconnect});
    }

    // Catches the paths that do not get to CloseCsv, such as a header that could not be written.
    // After CloseCsv the descriptor is -1 and nothing is closed twice.
    ~WatchCommand() override {
        if (m_csv >= 0)
            ::close(m_csv);
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override;
    int Execute(Context& c, ModuleRequests& link) override;
    // Execute does the whole run and never calls this; the usage code is only a value to return.
    int RunStation(Context&, ModuleRequests&) override { return kExitUsage; }

  private:
    int PrepareStream(const Context& c, const Arguments& a);
    bool OpenCsv(const Context& c);
    bool WriteCsv(const Context& c, const QString& row);
    bool CloseCsv(const Context& c);
    bool Emit(const Context& c, const Sample& s);

    int m_intervalMs = 1000;
    int m_count = 0;  // 0: until a signal
    bool m_reconnect = true;
    Format m_format = Format::Table;
    QString m_csvPath;
    int m_csv = -1;
    // Empty means the stream goes to stdout.
    std::optional<StreamFile> m_output;
    bool m_several = false;
    bool m_tableHeader = false;
};

int WatchCommand::Prepare(Context& c, const Arguments& a) {
    if (!a.Params().isEmpty())
        return Usage(c, QStringLiteral("watch takes no arguments besides its options"));
    // From 1 ms to 86400000 ms, which is 24 hours; both upper limits fit an int.
    const auto interval = Integer(a.Value(kInterval), 1, 86400000);
    const auto count = Integer(a.Value(kCount), 0, 1000000000);
    if (!interval || !count)
        return Usage(c, QStringLiteral("--interval takes milliseconds, --count a number of rows"));
    m_intervalMs = *interval;
    m_count = *count;
    m_reconnect = !a.IsSet(kNoReconnect);
    m_csvPath = a.Value(kCsv);
    m_several = c.stations.size() > 1;
    return PrepareStream(c, a);
}

int WatchCommand::PrepareStream(const Context& c, const Arguments& a) {
    const QString format = a.Value(kFormat).toLower();
    if (format == QLatin1String("json"))
        m_format = Format::JsonLines;
    else if (format == QLatin1String("influx"))
        m_format = Format::Influx;
    else if (format != QLatin1String("table"))
        return Usage(c, QStringLiteral("--format takes table, json or influx"));
    if (c.json && m_format == Format::Influx)
        return Usage(c, QStringLiteral("--json and --format influx are two formats: give one"));
    // Also overrides an explicit --format table; only influx conflicts with --json and is refused
    // above.
    if (c.json)
        m_format = Format::JsonLines;
    const auto rotate = StreamFile::RotateFromText(a.Value(kRotate));
    if (!rotate)
        return Usage(c, QStringLiteral("--rotate takes 1h or 1d"));
    if (a.IsSet(kOutput))
        m_output.emplace(a.Value(kOutput), *rotate, [&c](const QString& text) { c.Note(text); });
    else if (*rotate != StreamFile::Rotate::None)
        return Usage(c, QStringLiteral("--rotate goes with --output FILE"));
    return kExitDone;
}

bool WatchCommand::OpenCsv(const Context& c) {
    // Rows go to the file as they come, so a long watch cut short keeps them.
    // Without waiting: a FIFO that no one reads is an error, not a hang.
    m_csv = ::open(QFile::encodeName(m_csvPath).constData(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_csv < 0) {
        // errno is taken straight after the failed open, before another call can change it.
        const FileFailure failure{FileFailure::Kind::System, m_csvPath, errno};
        c.Error(CodeOf(failure), failure.Text());
        return false;
    }
    ::fcntl(m_csv, F_SETFL, ::fcntl(m_csv, F_GETFL) & ~O_NONBLOCK);
    // The file was truncated on opening, so the header is always its first line. A disk that is
    // already full shows up here, before the first read.
    return WriteCsv(c, CsvHeader(m_several));
}

// One line into the CSV file; false when the file refused it (said).
bool WatchCommand::WriteCsv(const Context& c, const QString& row) {
    const QByteArray bytes = (row + QLatin1Char('\n')).toUtf8();
    const char* p = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    // write may take only part of the row: if 50 of 80 bytes are accepted, p moves on by 50 and
    // the remaining 30 go out in the next pass. An interrupted call is simply repeated.
    while (left > 0) {
        const ssize_t n = ::write(m_csv, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO stands in for it; going round again could loop
            // forever.
            const FileFailure failure{FileFailure::Kind::System, m_csvPath, n < 0 ? errno : EIO};
            c.Error(CodeOf(failure), failure.Text());
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WatchCommand::CloseCsv(const Context& c) {
    // Marked as closed before close is called: even when close fails the descriptor must not be
    // closed again, as its number may by then belong to another file.
    const int fd = std::exchange(m_csv, -1);
    if (fd < 0 || ::close(fd) == 0)
        return true;
    const FileFailure failure{FileFailure::Kind::System, m_csvPath, errno};
    c.Error(CodeOf(failure), failure.Text());
    return false;
}

// The sample into the CSV file and the stream; false when a file fails (said).
bool WatchCommand::Emit(const Context& c, const Sample& s) {
    // The CSV file gets its row first and in every format. If that fails, the stream does not get
    // the sample either.
    if (m_csv >= 0 && !WriteCsv(c, CsvRow(s, m_several)))
        return false;
    QByteArray line;
    if (m_format == Format::JsonLines) {
        line = JsonLine(s, c.line.port);
        c.printedJson = true;
    } else if (m_format == Format::Influx) {
        line = InfluxLine(s, c.line.port);
    } else {
        // The table shows on stdout unless the rows go to a CSV file.
        if (m_csv >= 0 && !m_output)
            return true;
        // The header goes into the same buffer as the first row, so the two are handed on in one
        // write.
        if (!m_tableHeader)
            line = (TableHeader(m_several) + QLatin1Char('\n')).toUtf8();
        m_tableHeader = true;
        line += (TableRow(s, m_several) + QLatin1Char('\n')).toUtf8();
    }
    if (!m_output) {
        if (Write(c.out, line))
            return true;
        c.OutFailed();
        return false;
    }
    QString error;
    if (m_output->Write(s.time, line, error))
        return true;
    c.Error(CodeOf(m_output->Fault()), error);
    return false;
}

// Returns kExitUsage when a file or the output failed, kExitModule when the port was lost for good
// or a sample was missed, and kExitDone otherwise.
int WatchCommand::Execute(Context& c, ModuleRequests& link) {
    if (!m_csvPath.isEmpty() && !OpenCsv(c))
        return kExitUsage;
    // The counter is for a terminal watching a stream that goes elsewhere: a
    // log would get a line per read, and on the terminal of the rows it would
    // share their lines.
    const bool rowsOnTerminal =
        !m_output && !(m_format == Format::Table && m_csv >= 0) && ::isatty(::fileno(c.out)) == 1;
    const bool counter = !c.quiet && !rowsOnTerminal && ::isatty(::fileno(c.err)) == 1;
    Progress progress(c.err, QStringLiteral("watch"), m_count, !counter);
    int rows = 0;     // reads of every station
    int samples = 0;  // reads of one station
    int missed = 0;
    Lines& lines = *c.lines;
    // The time the next round is due, kept apart from the time it really starts, so small delays
    // do not add up.
    std::int64_t next = lines.NowMs();
    bool failed = false;
    // The port went away: it is tried again from reopenAt on, and the reads
    // meanwhile are failed rows without a request.
    bool lost = false;
    bool gone = false;  // lost, with --no-reconnect
    std::int64_t reopenAt = lines.NowMs();
    while (!failed && !SignalGuard::Interrupted() && (m_count == 0 || rows < m_count)) {
        // Tried before the round, so a port that is back is read at once. With a 1000 ms interval
        // and a loss at 0, the round at 1000 gives failed rows and the one at 2000 tries the port.
        if (lost && lines.NowMs() >= reopenAt) {
            if (link.Reopen()) {
                lost = false;
                c.Note(QStringLiteral("velq-cli: ") +
                       QCoreApplication::translate("velq-cli", "串口已恢复: %1").arg(link.Port()));
            } else {
                reopenAt = lines.NowMs() + kReopenEveryMs;
            }
        }
        for (std::uint8_t station : c.stations) {
            // Looked at before each station, so with many slow stations a signal does not have to
            // wait for the whole round.
            if (SignalGuard::Interrupted())
                break;
            // Stamped before the request goes out, so the time in a row is that of the question
            // and not of the answer or the timeout.
            Sample s{std::chrono::system_clock::now(), station, {}, {}};
            if (lost) {
                s.result.error = LinkResult::Error::Io;
                // No request is made on a lost port. The error is filled in by hand, a reset
                // connection for a network link and a missing device for a serial one, so these
                // rows pass through ErrorText like a real failure.
                s.result.osError = link.Network() ? ECONNRESET : ENODEV;
            } else {
                s.result = link.Run(ReadAllChannelValues(station).request);
            }
            ++samples;
            if (!s.result.Ok()) {
                s.error = ErrorText(s.result, link.Timeout());
                ++missed;
            }
            // Failed samples are emitted too, so a gap in the readings shows as rows with a
            // reason.
            if (!Emit(c, s)) {
                failed = true;
                break;
            }
            // Asked after Emit, so the read that met the loss still gets its row. The test of lost
            // keeps the message to one per loss; the stations left in this round then get failed
            // rows without a request.
            if (!lost && link.Lost()) {
                lost = true;
                if (!m_reconnect) {
                    // The counter line is ended before the error is written, so the two do not
                    // share a line.
                    progress.Finish();
                    c.Error(ErrorCode::LineFailed,
                            QCoreApplication::translate("velq-cli", "串口已断开: ") + link.Port());
                    // The break below leaves only the loop over the stations; this flag ends the
                    // outer loop too, before the round is counted.
                    gone = true;
                    break;
                }
                c.Note(QStringLiteral("velq-cli: ") +
                       QCoreApplication::translate("velq-cli", "串口已断开: %1, 每 2 秒重试")
                           .arg(link.Port()));
                reopenAt = lines.NowMs() + kReopenEveryMs;
            }
        }
        if (gone)
            break;
        // One round counts once however many stations it has: --count 5 with 3 stations gives 5
        // rounds and 15 samples.
        ++rows;
        progress.Step(rows, missed ? QStringLiteral("(%1 missed)").arg(missed) : QString());
        // Checked before the wait, so the last round is not followed by an idle interval.
        if (m_count != 0 && rows >= m_count)
            break;
        // A fixed cadence; a read that overran starts the next at once.
        next = std::max<std::int64_t>(next + m_intervalMs, lines.NowMs());
        lines.WaitUntil(next);
    }
    progress.Finish();
    // Remembered here because CloseCsv sets m_csv to -1 whether or not closing succeeds.
    const bool csv = m_csv >= 0;
    // Some file systems report a failed write only on close, so an error here counts as a failed
    // run and suppresses the summary.
    if (!CloseCsv(c))
        failed = true;
    // Rows that did not reach the file are not claimed.
    if (csv && !failed)
        c.Info(QStringLiteral("%1 rows in %2 (%3 missed)")
                   .arg(QString::number(samples), m_csvPath, QString::number(missed)));
    // A file that failed outranks a lost port and missed samples, so its exit code is decided
    // first.
    if (failed)
        return kExitUsage;
    if (gone)
        return kExitModule;
    // Every failed sample counts, whichever station it was: a run that lost
    // any of its rows did not do what it was asked. A run without --count
    // ends only by a signal, whose code the caller gives.
    return missed > 0 ? kExitModule : kExitDone;
}

}  // namespace

std::unique_ptr<Command> MakeWatchCommand() {
    return std::make_unique<WatchCommand>();
}

}  // namespace velq::cli
