// listen: hears a line another master polls, without ever sending on it, and
// says each request and its reply in the module's words.
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <optional>

#include "cli/CliText.h"
#include "cli/Lists.h"
#include "cli/ModuleLink.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "device/HeardText.h"
#include "modbus/FrameCodec.h"
#include "serial/NetworkAddress.h"
#include "session/LineListener.h"
#include "session/PcapFile.h"

namespace velq::cli {

namespace {

// Follows the traffic between another master and its modules and prints a row for each thing
// heard. Run opens the line for receiving only, hands it to a LineListener and sits in the Qt
// event loop; the listener's callback passes each event to Row, which prints it and then adds its
// good frames to the pcap file. The loop ends at the row limit, on a signal or when the line is
// lost, and Summary then gives the totals. Event times are offsets, so m_startUnixUs has to be set
// before the first row, and m_pcapFailed carries a failed write through to the exit code.
const QCommandLineOption kCount(QStringLiteral("count"),
                                QStringLiteral("Stop after N rows (default: until Ctrl-C)."),
                                QStringLiteral("N"), QStringLiteral("0"));
const QCommandLineOption kFormat(QStringLiteral("format"),
                                 QStringLiteral("table, or json (one velq-frame object per "
                                                "line)."),
                                 QStringLiteral("FORMAT"), QStringLiteral("table"));
const QCommandLineOption kPcap(QStringLiteral("pcap"),
                               QStringLiteral("Write every good frame to FILE as a pcap packet "
                                              "(link type 147, user 0)."),
                               QStringLiteral("FILE"));

// The line's adapters may bunch bytes this long; a longer gap inside a frame
// marks it split.
constexpr std::int64_t kBunchUs = 20'000;

// The fixed words of the JSON "kind" field. They are not translated, unlike the row.kind text of
// the table, so programs can compare them. An exception is a pair too and is split off here.
QString KindWord(const HeardEvent& e) {
    switch (e.kind) {
        case HeardEvent::Kind::Pair:
            return e.IsException() ? QStringLiteral("exception") : QStringLiteral("reply");
        case HeardEvent::Kind::Broadcast:
            return QStringLiteral("broadcast");
        case HeardEvent::Kind::NoReply:
            return QStringLiteral("no-reply");
        case HeardEvent::Kind::CrcError:
            return QStringLiteral("crc-error");
        case HeardEvent::Kind::Orphan:
            return QStringLiteral("orphan");
        case HeardEvent::Kind::Noise:
            return QStringLiteral("noise");
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    return {};
}

// The failure a row shows, for programs: none for a good reply, a broadcast,
// an orphan or noise.
ErrorCode RowCode(const HeardEvent& e) {
    switch (e.kind) {
        case HeardEvent::Kind::Pair:
            return e.IsException() ? ErrorCode::Exception : ErrorCode::None;
        case HeardEvent::Kind::NoReply:
            return ErrorCode::NoAnswer;
        case HeardEvent::Kind::CrcError:
            return ErrorCode::Crc;
        // These carry no failure code; a program tells them apart by "kind".
        case HeardEvent::Kind::Broadcast:
        case HeardEvent::Kind::Orphan:
        case HeardEvent::Kind::Noise:
            break;
    }
    return ErrorCode::None;
}

QString Hex(const Bytes& b) {
    return QString::fromStdString(GetHEXString(b));
}

class ListenCommand : public Command {
  public:
    const char* Name() const override { return "listen"; }
    const char* Synopsis() const override {
        return "[--count N] [--format table|json] [--pcap FILE]";
    }
    const char* Summary() const override {
        return "Hears a line another master polls, without sending: each request and reply.";
    }
    const char* Details() const override {
        return "Opens the port so that nothing can be written to it and cuts what it hears into\n"
               "requests and replies by station, function, length and CRC (a pause is never the\n"
               "only cut, so USB adapters that bunch bytes do not matter). Each reply is paired\n"
               "with its request and shown in the module's words with the reply time; a request\n"
               "with no reply within --timeout, a bad CRC, a reply no request asked for, noise\n"
               "and a frame that came in pieces are rows of their own and counted. --format json\n"
               "writes one velq-frame object per row and line. --pcap writes each good frame\n"
               "with its time; Wireshark decodes it with user DLT 147 set to mbrtu.\n"
               "Runs until --count rows or SIGINT/SIGTERM, then says what it heard on stderr\n"
               "and exits 0.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOptions({kCount, kFormat, kPcap});
    }
    bool RunsUntilSignal() const override { return true; }
    int Run(Context& c, const Arguments& a) override;

  private:
    // Row may run many times during the event loop, Summary once after it.
    void Row(const Context& c, const HeardEvent& e);
    void Summary(const Context& c, const LineListener& listener) const;

    bool m_json = false;
    // Wall-clock time in microseconds at which listening began. Adding an event's offset gives its
    // time of day.
    std::int64_t m_startUnixUs = 0;
    // Rows printed so far, which --count is compared with.
    std::int64_t m_rows = 0;
    PcapFile m_pcap;
    // Stays true after a failed write, so Summary still says how many packets were written and Run
    // still closes the file.
    bool m_pcapOpen = false;
    // Stops further packets after the first failure, keeps the error from being said twice and
    // makes the exit code kExitUsage.
    bool m_pcapFailed = false;
};

// Prints first and writes the packets afterwards, so a full disk costs the file but not the row.
void ListenCommand::Row(const Context& c, const HeardEvent& e) {
    ++m_rows;
    const HeardRow row = RowOf(e);
    // Microseconds become milliseconds by whole division: an offset of 1,234,567 from a start on a
    // full second shows as 1.234 s past it.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch((m_startUnixUs + row.atUs) / 1000);
    if (m_json) {
        QJsonObject o;
        // A local QDateTime prints no zone in ISO form. Fixing its offset first adds one, such as
        // +02:00, so the time can be read elsewhere.
        o.insert(QStringLiteral("time"),
                 at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs));
        o.insert(QStringLiteral("kind"), KindWord(e));
        if (row.station)
            o.insert(QStringLiteral("station"), *row.station);
        // Left out when no request belongs to the event, so readers have to allow for the missing
        // keys.
        if (e.request) {
            o.insert(QStringLiteral("function"), e.request->function);
            o.insert(QStringLiteral("address"), e.request->address);
            o.insert(QStringLiteral("count"), e.request->count);
            o.insert(QStringLiteral("request"), Hex(e.requestFrame.bytes));
        }
        if (!row.asked.isEmpty())
            o.insert(QStringLiteral("asked"), row.asked);
        o.insert(QStringLiteral("answered"), row.answered);
        if (const ErrorCode code = RowCode(e); code != ErrorCode::None)
            o.insert(QStringLiteral("code"), CodeName(code));
        // Noise shares the reply's field in the event but gets a key of its own, so that stray
        // bytes are not read as a frame.
        if (!e.replyFrame.bytes.empty())
            o.insert(e.kind == HeardEvent::Kind::Noise ? QStringLiteral("bytes")
                                                       : QStringLiteral("reply"),
                     Hex(e.replyFrame.bytes));
        if (row.replyMs)
            o.insert(QStringLiteral("replyMs"), *row.replyMs);
        o.insert(QStringLiteral("split"), row.split);
        // Compact JSON has no line breaks inside, which keeps one object to one line.
        Print(c.out, QString::fromUtf8(
                         QJsonDocument(Document("frame", o)).toJson(QJsonDocument::Compact)) +
                         QLatin1Char('\n'));
    } else {
        // The station is padded to three places, so 7 gives "站   7"; a row without a station gets
        // five blanks, the same number of characters, to keep the columns after it in place.
        QString line = at.toString(QStringLiteral("HH:mm:ss.zzz"));
        line += QStringLiteral("  ") +
                (row.station ? QCoreApplication::translate("velq-cli", "站 %1").arg(*row.station, 3)
                             : QStringLiteral("     "));
        line += QStringLiteral("  ") + row.kind;
        if (!row.asked.isEmpty())
            line += QStringLiteral("  ") + row.asked + QStringLiteral(" →");
        line += QStringLiteral("  ") + row.answered;
        if (row.replyMs)
            line += QStringLiteral("  (%1 ms)").arg(*row.replyMs, 0, 'f', 1);
        if (row.split)
            line += QStringLiteral("  [") + QCoreApplication::translate("velq-cli", "分段") +
                    QLatin1Char(']');
        Print(c.out, line + QLatin1Char('\n'));
    }
    // Output into a pipe or file is buffered in blocks, and rows on a quiet line would otherwise
    // stay unseen for a long time.
    std::fflush(c.out);
    if (!m_pcapOpen || m_pcapFailed)
        return;
    // Good frames only: a request, and the reply that came for it.
    std::vector<const HeardFrame*> frames;
    // The request goes in before its reply, so the packets of a row are in time order. A request
    // left without a reply or broadcast is written too; an orphan adds its reply alone, and the
    // bytes of a CRC error or noise are left out.
    if (e.request)
        frames.push_back(&e.requestFrame);
    if (e.kind == HeardEvent::Kind::Pair || e.kind == HeardEvent::Kind::Orphan)
        frames.push_back(&e.replyFrame);
    // Each packet gets its own frame's time, not the row's, so the reply delay can be read from
    // the file.
    for (const HeardFrame* f : frames)
        if (!m_pcap.Write(f->bytes, m_startUnixUs + f->firstUs)) {
            c.Error(
                ErrorCode::WriteFailed,
                QCoreApplication::translate("velq-cli", "写入失败: %1").arg(m_pcap.ErrorText()));
            // From here on rows are still printed, but the file gets no more packets.
            m_pcapFailed = true;
            return;
        }
}

// The totals come from the listener and not from m_rows, so they can include events past --count
// that got no row.
void ListenCommand::Summary(const Context& c, const LineListener& listener) const {
    const BusFramer::Counts& n = listener.Counts();
    c.Note(QCoreApplication::translate(
               "velq-cli",
               "监听: %1 字节, 应答 %2 (异常 %3), 无应答 %4, 校验错误 %5, 无请求的应答 %6, "
               "广播 %7, 噪声 %8 段 (%9 字节), 分段 %10")
               .arg(listener.BytesHeard())
               .arg(n.pairs)
               .arg(n.exceptions)
               .arg(n.noReply)
               .arg(n.crcErrors)
               .arg(n.orphans)
               .arg(n.broadcasts)
               .arg(n.noiseRuns)
               .arg(n.noiseBytes)
               .arg(n.splits));
    if (m_pcapOpen)
        c.Note(QCoreApplication::translate("velq-cli", "pcap: %1 个数据包").arg(m_pcap.Packets()));
}

int ListenCommand::Run(Context& c, const Arguments& a) {
    if (!a.Params().isEmpty())
        return Usage(c, QStringLiteral("listen takes no arguments besides its options"));
    // 0, the default, means no limit; the checks in the callback test for it.
    const auto count = Integer(a.Value(kCount), 0, 1000000000);
    if (!count)
        return Usage(c, QStringLiteral("--count takes a number of rows"));
    const QString format = a.Value(kFormat).toLower();
    if (format == QLatin1String("json"))
        m_json = true;
    else if (format != QLatin1String("table"))
        return Usage(c, QStringLiteral("--format takes table or json"));
    // The general --json switch has the same effect as --format json, and wins over --format
    // table.
    m_json = m_json || c.json;
    if (const auto parsed = ParseNetworkAddress(c.line.port.toStdString());
        std::holds_alternative<NetworkAddress>(parsed) &&
        std::get<NetworkAddress>(parsed).kind == NetworkAddress::Kind::ModbusTcp)
        return Usage(
            c, QStringLiteral("listen hears Modbus RTU: a serial port or tcp://, not mbap://"));

    // receiveOnly has to be set before Open, as the promise not to send rests on it.
    LineOptions line = c.line;
    line.receiveOnly = true;
    auto opened = ModuleLink::Open(line);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        c.Error(CodeOf(*failure), failure->text);
        return kExitPort;
    }
    // Declared before the listener and the timer that use it, so it is destroyed after them.
    auto link = std::move(std::get<std::unique_ptr<ModuleLink>>(opened));
    // Opened after the line, so a port that fails leaves no file behind.
    if (a.IsSet(kPcap)) {
        if (!m_pcap.Open(a.Value(kPcap))) {
            c.Error(ErrorCode::WriteFailed,
                    QStringLiteral("%1: %2").arg(a.Value(kPcap), m_pcap.ErrorText()));
            return kExitUsage;
        }
        m_pcapOpen = true;
    }

    BusFramerOptions options;
    // Widened before multiplying, so a long timeout does not overflow an int: 1000 ms becomes
    // 1,000,000 µs.
    options.replyTimeoutUs = static_cast<std::int64_t>(line.timeoutMs) * 1000;
    // The longer of the two counts: a frame pause of 4 ms gives 20 ms, one of 120 ms stays 120 ms.
    options.splitGapUs = std::max(FramePauseUs(line.baud), kBunchUs);
    // Taken once, right before the listener starts. Later rows add the link's own clock to it, so
    // setting the system clock while listening does not make them jump.
    m_startUnixUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    LineListener listener(link->Comm(), link->TheClock(), link->Timers(), options);
    // --stats: the other master's requests, counted per station as velq-cli's own are.
    std::optional<HeardStatistics> heardStats;
    if (c.stats)
        heardStats.emplace(*c.stats);
    // Runs inside the event loop and uses Run's locals by reference, which is why it is taken off
    // again before Run ends.
    listener.onEvent = [&](const HeardEvent& e) {
        // exit() only asks the loop to end, and one read may hold several events. With --count 2
        // and three events at once, the third is dropped here.
        if (*count > 0 && m_rows >= *count)
            return;
        if (heardStats)
            heardStats->Add(e);
        Row(c, e);
        if (*count > 0 && m_rows >= *count)
            QCoreApplication::exit(0);
    };
    if (!c.quiet)
        c.Note(QCoreApplication::translate("velq-cli", "监听 %1, 不发送 (Ctrl-C 结束)")
                   .arg(line.port));

    // A signal and a lost line are both polled, so it takes up to about a tenth of a second for
    // either to end the loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (SignalGuard::Interrupted() || link->Lost())
            QCoreApplication::exit(0);
    });
    watch.start(100);
    QCoreApplication::exec();
    // Read once, so that the last rows, the message and the exit code agree.
    const bool lost = link->Lost();
    // A line that went away leaves nothing more to wait for.
    if (lost)
        listener.Finish();
    // Taken off only after Finish, which may still bring rows for what was pending.
    listener.onEvent = nullptr;
    Summary(c, listener);
    // Close is called even when a write has failed before; only its message is then held back.
    if (m_pcapOpen && !m_pcap.Close() && !m_pcapFailed) {
        c.Error(ErrorCode::WriteFailed,
                QCoreApplication::translate("velq-cli", "写入失败: %1").arg(m_pcap.ErrorText()));
        m_pcapFailed = true;
    }
    // A lost line comes before a failed file in the exit code. Ending by signal or by --count
    // counts as success.
    if (lost) {
        c.Error(ErrorCode::LineFailed, QCoreApplication::translate("velq-cli", "串口已断开"));
        return kExitPort;
    }
    return m_pcapFailed ? kExitUsage : kExitDone;
}

}  // namespace

// Hands out the local class as a Command that the caller owns.
std::unique_ptr<Command> MakeListenCommand() {
    return std::make_unique<ListenCommand>();
}

}  // namespace velq::cli
