// watch: CH1 to CH12 again and again, one row per read.
#include <QFile>

#include "cli/CliText.h"
#include "cli/Lists.h"
#include "cli/ModuleSteps.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"

namespace velq::cli {

namespace {

const QCommandLineOption kInterval(QStringLiteral("interval"),
                                   QStringLiteral("Time between reads in ms (default 1000)."),
                                   QStringLiteral("MS"), QStringLiteral("1000"));
const QCommandLineOption kCount(QStringLiteral("count"),
                                QStringLiteral("Stop after N rows (default: until Ctrl-C)."),
                                QStringLiteral("N"), QStringLiteral("0"));
const QCommandLineOption kCsv(QStringLiteral("csv"),
                              QStringLiteral("Write the rows to FILE as CSV."),
                              QStringLiteral("FILE"));

// One read of the twelve channels.
struct Sample {
    QString stamp;
    LinkResult result;
    QStringList texts;  // empty when the read failed
    QString error;
};

QString ChannelHeader(const QString& first, QChar separator) {
    QStringList header{first};
    for (int ch = 1; ch <= kChannelCount; ++ch)
        header << QStringLiteral("CH%1").arg(ch);
    return header.join(separator);
}

class WatchCommand : public ModuleCommand {
  public:
    const char* Name() const override { return "watch"; }
    const char* Synopsis() const override { return "[--interval MS] [--count N] [--csv FILE]"; }
    const char* Summary() const override {
        return "Reads CH1 to CH12 again and again, one row per read.";
    }
    const char* Details() const override {
        return "Each row carries an ISO 8601 time; a read that fails is a row with the reason.\n"
               "Exits 1 when any read of a --count run failed, 130 when stopped by Ctrl-C.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOption(kInterval);
        p.addOption(kCount);
        p.addOption(kCsv);
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override;
    int Execute(Context& c, ModuleLink& link) override;
    int RunStation(Context&, ModuleLink&) override { return kExitUsage; }

  private:
    bool OpenCsv(const Context& c);
    void WriteCsv(const Sample& s);
    void SayRow(const Context& c, const Sample& s);

    int m_intervalMs = 1000;
    int m_count = 0;  // 0: until a signal
    QString m_csvPath;
    QFile m_csv;
    QJsonArray m_rowsJson;
    bool m_tableHeader = false;
};

int WatchCommand::Prepare(Context& c, const Arguments& a) {
    if (!a.Params().isEmpty())
        return Usage(c, QStringLiteral("watch takes no arguments besides its options"));
    const auto interval = Integer(a.Value(kInterval), 1, 86400000);
    const auto count = Integer(a.Value(kCount), 0, 1000000000);
    if (!interval || !count)
        return Usage(c, QStringLiteral("--interval takes milliseconds, --count a number of rows"));
    m_intervalMs = *interval;
    m_count = *count;
    m_csvPath = a.Value(kCsv);
    return kExitDone;
}

bool WatchCommand::OpenCsv(const Context& c) {
    // Rows go to the file as they come, so a long watch cut short keeps them.
    m_csv.setFileName(m_csvPath);
    if (!m_csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        c.Error(QStringLiteral("%1: %2").arg(m_csvPath, m_csv.errorString()));
        return false;
    }
    m_csv.write(
        (ChannelHeader(QStringLiteral("timestamp"), QLatin1Char(',')) + QStringLiteral(",error\n"))
            .toUtf8());
    m_csv.flush();
    return true;
}

void WatchCommand::WriteCsv(const Sample& s) {
    QStringList cells{s.stamp};
    for (int ch = 0; ch < kChannelCount; ++ch)
        cells << s.texts.value(ch);
    cells << s.error;
    m_csv.write(cells.join(QLatin1Char(',')).toUtf8() + "\n");
    m_csv.flush();
}

void WatchCommand::SayRow(const Context& c, const Sample& s) {
    if (c.json) {
        QJsonObject row{{QStringLiteral("time"), s.stamp}};
        if (s.result.Ok()) {
            QJsonArray values;
            for (int ch = 0; ch < kChannelCount; ++ch)
                values.append(ChannelJsonValue(s.result.values[ch]));
            row.insert(QStringLiteral("channels"), values);
            row.insert(QStringLiteral("texts"), QJsonArray::fromStringList(s.texts));
        } else {
            row.insert(QStringLiteral("error"), s.error);
        }
        m_rowsJson.append(row);
        return;
    }
    if (m_csv.isOpen())
        return;
    if (!m_tableHeader) {
        c.Say(ChannelHeader(QStringLiteral("timestamp"), QLatin1Char('\t')));
        m_tableHeader = true;
    }
    c.Say(s.stamp + QLatin1Char('\t') +
          (s.result.Ok() ? s.texts.join(QLatin1Char('\t')) : s.error));
}

int WatchCommand::Execute(Context& c, ModuleLink& link) {
    if (!m_csvPath.isEmpty() && !OpenCsv(c))
        return kExitUsage;
    Progress progress(c.err, QStringLiteral("watch"), m_count);
    int rows = 0;
    int missed = 0;
    const ModbusRequest read = ReadAllChannelValues(c.station).request;
    auto next = Clock::now();
    while (!SignalGuard::Interrupted() && (m_count == 0 || rows < m_count)) {
        Sample s{Now(), link.Run(read), {}, {}};
        ++rows;
        if (s.result.Ok()) {
            s.texts = ChannelTexts(s.result.values);
        } else {
            s.error = ErrorText(s.result, link.Timeout());
            ++missed;
        }
        if (m_csv.isOpen())
            WriteCsv(s);
        SayRow(c, s);
        progress.Step(rows, missed ? QStringLiteral("(%1 missed)").arg(missed) : QString());
        if (m_count != 0 && rows >= m_count)
            break;
        // A fixed cadence; a read that overran starts the next at once.
        next = std::max(next + std::chrono::milliseconds(m_intervalMs), Clock::now());
        SleepUntil(next);
    }
    progress.Finish();
    if (c.json)
        c.PrintJson(QJsonObject{{QStringLiteral("rows"), m_rowsJson}});
    if (m_csv.isOpen())
        c.Note(QStringLiteral("%1 rows in %2 (%3 missed)").arg(rows).arg(m_csvPath).arg(missed));
    // Every failed sample counts: a run that lost any of its rows did not do
    // what it was asked. A run without --count ends only by a signal, whose
    // code the caller gives.
    return missed > 0 ? kExitModule : kExitDone;
}

}  // namespace

std::unique_ptr<Command> MakeWatchCommand() {
    return std::make_unique<WatchCommand>();
}

}  // namespace velq::cli
