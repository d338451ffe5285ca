#include "sim/SimOptions.h"

#include "i18n/Language.h"

#include <arpa/inet.h>

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>

namespace velq::sim {

namespace {

std::optional<long long> ParseInt(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v, base);
    if (text.empty() || ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

std::optional<double> ParseShare(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || !(v >= 0 && v <= 1))
        return std::nullopt;
    return v;
}

// "1,3,12" or "all" -> the channel indexes 0..11.
std::optional<std::vector<int>> ParseChannels(std::string_view text) {
    std::vector<int> out;
    if (text == "all") {
        for (int ch = 0; ch < kChannels; ++ch)
            out.push_back(ch);
        return out;
    }
    while (true) {
        const std::size_t comma = text.find(',');
        const auto n = ParseInt(text.substr(0, comma));
        if (!n || *n < 1 || *n > kChannels)
            return std::nullopt;
        out.push_back(static_cast<int>(*n) - 1);
        if (comma == std::string_view::npos)
            return out;
        text.remove_prefix(comma + 1);
    }
}

// "1,5,17" -> stations 1..255, each once.
std::optional<std::vector<std::uint16_t>> ParseStations(std::string_view text) {
    std::vector<std::uint16_t> out;
    while (true) {
        const std::size_t comma = text.find(',');
        const auto n = ParseInt(text.substr(0, comma));
        if (!n || *n < 1 || *n > 255 || std::find(out.begin(), out.end(), *n) != out.end())
            return std::nullopt;
        out.push_back(static_cast<std::uint16_t>(*n));
        if (comma == std::string_view::npos)
            return out;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

std::variant<SimOptions, std::string> ParseSimOptions(const std::vector<std::string>& args,
                                                      std::uint16_t rebootKey,
                                                      std::uint16_t resetKey) {
    SimOptions o;
    o.module.rebootKey = rebootKey;
    o.module.resetKey = resetKey;

    using Setter = std::function<std::optional<std::string>(std::string_view)>;
    const auto integer = [](auto& target, long long lo, long long hi, const char* what) -> Setter {
        return [&target, lo, hi, what](std::string_view v) -> std::optional<std::string> {
            const auto n = ParseInt(v);
            if (!n || *n < lo || *n > hi)
                return std::string(what) + " must be " + std::to_string(lo) + " to " +
                       std::to_string(hi);
            target = static_cast<std::remove_reference_t<decltype(target)>>(*n);
            return std::nullopt;
        };
    };
    const auto share = [](double& target, const char* what) -> Setter {
        return [&target, what](std::string_view v) -> std::optional<std::string> {
            const auto s = ParseShare(v);
            if (!s)
                return std::string(what) + ": a share must be a number from 0 to 1";
            target = *s;
            return std::nullopt;
        };
    };
    const auto forced = [&o](ForcedInput state, const char* what) -> Setter {
        return [&o, state, what](std::string_view v) -> std::optional<std::string> {
            const auto chs = ParseChannels(v);
            if (!chs)
                return std::string(what) + ": channels are 1 to 12, comma separated, or all";
            for (int ch : *chs)
                o.module.forced[ch] = state;
            return std::nullopt;
        };
    };

    const std::map<std::string, Setter, std::less<>> withValue = {
        {"--com", integer(o.com, 1, 100, "--com")},
        {"--tap",
         [&o](std::string_view v) -> std::optional<std::string> {
             if (v.size() > 3 && (v.substr(0, 3) == "COM" || v.substr(0, 3) == "com"))
                 v = v.substr(3);
             const auto n = ParseInt(v);
             if (!n || *n < 1 || *n > 100)
                 return std::string("--tap takes COMn, n from 1 to 100");
             o.tap = static_cast<int>(*n);
             return std::nullopt;
         }},
        {"--tap-bunch", integer(o.tapBunchMs, 0, 1000, "--tap-bunch")},
        {"--station", integer(o.module.line.station, 1, 255, "--station")},
        {"--baud",
         [&o](std::string_view v) -> std::optional<std::string> {
             const auto n = ParseInt(v);
             const auto index = n ? BaudIndexOf(*n) : std::nullopt;
             if (!index)
                 return std::string("--baud must be one of the module's rates");
             o.module.line.baudIndex = *index;
             return std::nullopt;
         }},
        {"--stop",
         [&o](std::string_view v) -> std::optional<std::string> {
             static const std::map<std::string, std::uint16_t, std::less<>> kStops = {
                 {"1", 0}, {"1.5", 1}, {"2", 2}};
             const auto it = kStops.find(v);
             if (it == kStops.end())
                 return std::string("--stop must be 1, 1.5 or 2");
             o.module.line.stopIndex = it->second;
             return std::nullopt;
         }},
        {"--parity",
         [&o](std::string_view v) -> std::optional<std::string> {
             static const std::map<std::string, std::uint16_t, std::less<>> kParities = {
                 {"none", 0}, {"odd", 1}, {"even", 2}};
             const auto it = kParities.find(v);
             if (it == kParities.end())
                 return std::string("--parity must be none, odd or even");
             o.module.line.parityIndex = it->second;
             return std::nullopt;
         }},
        {"--stations",
         [&o](std::string_view v) -> std::optional<std::string> {
             const auto list = ParseStations(v);
             if (!list)
                 return std::string(
                     "--stations: stations are 1 to 255, comma separated, each once");
             o.stations = *list;
             return std::nullopt;
         }},
        {"--clash",
         [&o](std::string_view v) -> std::optional<std::string> {
             const auto list = ParseStations(v);
             if (!list)
                 return std::string("--clash: stations are 1 to 255, comma separated, each once");
             o.clashes = *list;
             return std::nullopt;
         }},
        {"--reboot-key", integer(o.module.rebootKey, 0, 0xFFFF, "--reboot-key")},
        {"--reset-key", integer(o.module.resetKey, 0, 0xFFFF, "--reset-key")},
        {"--response-delay", integer(o.responseDelayMs, 0, 10000, "--response-delay")},
        {"--boot-ms", integer(o.module.bootMs, 0, 10000, "--boot-ms")},
        {"--seed", integer(o.module.seed, 0, 0xFFFFFFFFLL, "--seed")},
        {"--open", forced(ForcedInput::Open, "--open")},
        {"--over", forced(ForcedInput::OverRange, "--over")},
        {"--drop", share(o.faults.drop, "--drop")},
        {"--bad-crc", share(o.faults.badCrc, "--bad-crc")},
        {"--split", share(o.faults.split, "--split")},
        {"--split-pause", integer(o.faults.splitPauseMs, 0, 60000, "--split-pause")},
        {"--late", share(o.faults.late, "--late")},
        {"--late-ms", integer(o.faults.lateMs, 0, 60000, "--late-ms")},
        {"--noise", share(o.faults.noise, "--noise")},
        {"--exception", integer(o.faults.exceptionCode, 1, 255, "--exception")},
        {"--exception-share", share(o.faults.exceptionShare, "--exception-share")},
        {"--vanish-after", integer(o.faults.vanishAfterMs, 0, 86400000, "--vanish-after")},
        {"--idle-ms", integer(o.idleMs, 0, 86400000, "--idle-ms")},
        {"--listen",
         [&o](std::string_view v) -> std::optional<std::string> {
             ListenPort wanted;
             std::string_view port;
             if (v.substr(0, 4) == "tcp:") {
                 wanted.kind = ListenPort::Kind::RtuOverTcp;
                 port = v.substr(4);
             } else if (v.substr(0, 5) == "mbap:") {
                 wanted.kind = ListenPort::Kind::ModbusTcp;
                 port = v.substr(5);
             } else {
                 return std::string("--listen takes tcp:PORT or mbap:PORT");
             }
             const auto n = ParseInt(port);
             if (!n || *n < 0 || *n > 65535 || port.substr(0, 2) == "0x")
                 return std::string("--listen: the port must be 0 to 65535 (0: any free one)");
             wanted.port = static_cast<std::uint16_t>(*n);
             o.listen.push_back(wanted);
             return std::nullopt;
         }},
        {"--lang",
         [&o](std::string_view v) -> std::optional<std::string> {
             // Its texts are the same in every language; the option is the
             // other programs' own.
             if (!ParseLanguageChoice(
                     QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()))))
                 return std::string("--lang takes zh_CN, en or auto");
             o.lang = std::string(v);
             return std::nullopt;
         }},
        {"--bind",
         [&o](std::string_view v) -> std::optional<std::string> {
             // An address, never a name: what it listens on is exactly what was typed.
             const std::string text(v);
             in_addr a4{};
             in6_addr a6{};
             if (inet_pton(AF_INET, text.c_str(), &a4) != 1 &&
                 inet_pton(AF_INET6, text.c_str(), &a6) != 1)
                 return std::string(
                     "--bind takes an IPv4 or IPv6 address, such as 127.0.0.1 or ::1");
             o.bind = text;
             return std::nullopt;
         }},
    };
    const std::map<std::string, bool*, std::less<>> flags = {
        {"--quiet", &o.quiet}, {"--monotonic", &o.monotonic},
        {"--force", &o.force}, {"--help", &o.help},
        {"-h", &o.help},       {"--version", &o.version},
        {"-V", &o.version},
    };

    // QCommandLineParser does the splitting (--opt=value, --opt value, a
    // missing value, a value given to a flag); the tables give the meaning.
    QCommandLineParser parser;
    const auto bare = [](const std::string& name) {
        return QString::fromStdString(name.substr(name.find_first_not_of('-')));
    };
    for (const auto& [name, setter] : withValue)
        parser.addOption(QCommandLineOption(bare(name), QString(), QStringLiteral("value")));
    for (const auto& [name, flag] : flags)
        parser.addOption(QCommandLineOption(bare(name)));

    QStringList qargs{QStringLiteral("velq-sim")};
    for (const std::string& a : args)
        qargs.append(QString::fromStdString(a));
    if (!parser.parse(qargs)) {
        std::string error = parser.errorText().toStdString();
        if (!error.empty() && error.back() == '.')
            error.pop_back();
        return error;
    }
    if (!parser.positionalArguments().isEmpty())
        return "unexpected argument " + parser.positionalArguments().constFirst().toStdString();

    // In the order given: a later --open or --over wins over an earlier one.
    std::map<QString, int> seen;
    for (const QString& name : parser.optionNames()) {
        const std::string dashed = (name.size() == 1 ? "-" : "--") + name.toStdString();
        if (const auto flag = flags.find(dashed); flag != flags.end()) {
            *flag->second = true;
            continue;
        }
        const auto opt = withValue.find(dashed);
        if (opt == withValue.end())
            return "unknown option " + dashed;
        const QString value = parser.values(name).at(seen[name]++);
        if (auto error = opt->second(value.toStdString()))
            return *error;
    }
    if (o.stations.empty())
        o.stations.push_back(o.module.line.station);
    else if (parser.isSet(QStringLiteral("station")))
        return std::string("--station and --stations: give one of them");
    for (std::uint16_t station : o.clashes)
        if (std::find(o.stations.begin(), o.stations.end(), station) == o.stations.end())
            return "--clash " + std::to_string(station) + ": no module at that station";
    o.module.line.station = o.stations.front();
    if (o.tap != 0 && o.tap == o.com)
        return std::string("--tap: COM") + std::to_string(o.tap) + " is the line itself (--com)";
    return o;
}

std::string UsageText() {
    return R"(usage: velq-sim [options]
A simulated VELQ module: a Modbus RTU slave on a pseudo-terminal, and on TCP
ports as a module behind a gateway.

  --com N              link the terminal as COMn in the port-link folder
                       ($XDG_CONFIG_HOME/velq/ports, default ~/.config/velq/ports)
  --force              replace an existing COMn link
  --tap COMn           a second terminal, linked as COMn, that carries every
                       byte on the line, requests and replies, at the line
                       rate; what is written to it is dropped
  --tap-bunch MS       the tap hands its bytes over every MS ms, as a USB
                       adapter does (default 0: at once)
  --listen tcp:PORT    also answer RTU frames over TCP on PORT (0: any free port)
  --listen mbap:PORT   also answer Modbus TCP on PORT; either may be given, and
                       with only --listen (and no --com) there is no terminal
  --bind ADDR          address the TCP ports listen on (default 127.0.0.1)
  --idle-ms MS         let a TCP client go after MS without a byte from it
                       (default 60000; 0: never)
  --station N          station address, 1..255 (default 1)
  --stations LIST      a bus of modules at these stations, e.g. 1,5,17; each
                       has its own registers, ID and inputs (seeds N, N+1, ..)
  --clash LIST         a second module at each of these stations: both answer
                       and their replies overlap on the line
  --baud RATE          one of 300 600 1200 2400 4800 9600 19200 38400 43000
                       56000 57600 115200 (default 9600)
  --stop 1|1.5|2       stop bits (default 1)
  --parity none|odd|even   (default none)
  --reboot-key K       value register 0x0025 takes to restart (default: the program's)
  --reset-key K        value register 0x0109 takes to reset the line (default: the program's)
  --response-delay MS  pause before a reply (default 5)
  --boot-ms MS         silence after a restart or power cycle (default 200)
  --seed N             seeds the live signals, the IDs and the faults (default 1)
  --open CHS           inputs with a broken wire: 1,2,.. or all
  --over CHS           inputs over full scale
faults (a share is a chance from 0 to 1 per reply):
  --drop P             send no reply
  --bad-crc P          damage the CRC
  --split P            send the reply in two pieces, --split-pause MS apart (150)
  --late P             hold the reply back --late-ms MS (500)
  --noise P            send random bytes just before the reply
  --exception CODE     answer with this exception, for --exception-share P (1)
  --vanish-after MS    close the line and exit after MS
  --quiet              log no frames on stderr
  --monotonic          log times as CLOCK_MONOTONIC seconds, and a "tx end" line
                       when the last byte of a reply is on the line
  --lang LANG          language of the texts: zh_CN, en or auto (as velq and
                       velq-cli take it; velq-sim speaks English in each)
  -h, --help           print this help
  -V, --version        print the version
SIGUSR1 power-cycles the module; SIGINT and SIGTERM end it and remove the link.
)";
}

}  // namespace velq::sim
