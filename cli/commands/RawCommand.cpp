// raw: any register, read or written as it stands, as a generic Modbus master would.
#include <QJsonArray>
#include <QJsonObject>

#include "cli/CliText.h"
#include "cli/Hex.h"
#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"
#include "device/RegisterMap.h"
#include "serial/HexText.h"

namespace velq::cli {

namespace {

// Sends one Modbus request built from the command line and shows the outcome, with no knowledge of
// what the registers mean. Prepare checks the words and fills m_request through PrepareRead or
// PrepareWrite, so mistakes are found before a station is asked. RunStation then sends a copy with
// the station's number filled in, and SayRead prints what a read brought back. The limits checked
// in preparation are what the later casts and address sums rely on.
const QCommandLineOption kInput(QStringLiteral("input"),
                                QStringLiteral("Input registers (function 04) instead of holding "
                                               "registers (03)."));
const QCommandLineOption kHex(QStringLiteral("hex"), QStringLiteral("Values in hex."));

// The most registers one request carries: 125 read, 123 written.
constexpr int kMaxRead = 125;
// A Modbus message holds 253 bytes without station and CRC. Writing 123 registers takes 6 bytes of
// header and 246 of data, 252 in all; 124 would need 254. A read reply of 125 takes 2 and 250.
constexpr int kMaxWrite = 123;

// A register or a value: decimal, 0x... hex, or (for a value) negative down
// to -32768, which goes as its two's complement.
std::optional<int> Word(const QString& text, int min) {
    // Hex needs its prefix: "0x10" and "16" both give 16, while "FF" is refused. The caller sets
    // the lower limit, so "-1" fails as a register and passes as a value. Nothing is returned for
    // text that is no number.
    bool ok = false;
    const QString t = text.trimmed();
    const int v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16)
                                                                         : t.toInt(&ok, 10);
    if (!ok || v < min || v > 0xFFFF)
        return std::nullopt;
    return v;
}

class RawCommand : public ModuleCommand {
  public:
    const char* Name() const override { return "raw"; }
    const char* Synopsis() const override {
        return "read REG [COUNT] [--input] [--hex] | write REG VALUE...";
    }
    const char* Summary() const override {
        return "Reads or writes any registers as they stand (functions 03, 04, 06, 10).";
    }
    const char* Details() const override {
        return "  read REG [COUNT]   COUNT (1 to 125, default 1) registers from REG, function 03\n"
               "                     (04 with --input); --hex shows the values in hex\n"
               "  write REG VALUE... one value with function 06, several (up to 123) with 10\n"
               "REG and VALUE are decimal or 0x...; a VALUE may be negative (-32768 to -1).\n"
               "Nothing is checked against the module's map: the module's exception says no.\n";
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOption(kInput);
        p.addOption(kHex);
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override;
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    int PrepareRead(const Context& c, const QStringList& params);
    int PrepareWrite(const Context& c, const QStringList& params);
    void SayRead(const Context& c, const std::vector<std::uint16_t>& values) const;
    QString ValueText(std::uint16_t v) const;

    // The request as asked for, without a station. Prepare fills it and RunStation copies it.
    ModbusRequest m_request;
    // Changes the table of a read only; JSON gives decimal and hex side by side.
    bool m_hex = false;
};

int RawCommand::Prepare(Context& c, const Arguments& a) {
    const QStringList params = a.Params();
    m_hex = a.IsSet(kHex);
    // Set for a read first; PrepareWrite replaces the function with its own.
    m_request.function = a.IsSet(kInput) ? fn::ReadInput : fn::ReadHolding;
    if (params.value(0) == QLatin1String("read"))
        return PrepareRead(c, params);
    if (params.value(0) == QLatin1String("write")) {
        // Refused here because PrepareWrite would replace the function and the option would be
        // lost without a word.
        if (a.IsSet(kInput))
            return Usage(c, QStringLiteral("input registers cannot be written: --input is for "
                                           "raw read"));
        return PrepareWrite(c, params);
    }
    return Usage(c, QStringLiteral("raw takes read REG [COUNT] or write REG VALUE..."));
}

int RawCommand::PrepareRead(const Context& c, const QStringList& params) {
    // value() gives an empty text when REG is missing, which Word refuses, so the size can be
    // checked afterwards.
    const auto reg = Word(params.value(1), 0);
    // A missing COUNT means 1, and the lower limit of 1 refuses 0.
    const auto count = params.size() > 2 ? Word(params[2], 1) : std::optional<int>(1);
    if (params.size() < 2 || params.size() > 3 || !reg)
        return Usage(c, QStringLiteral("raw read takes REG (0 to 65535, or 0x0000 to 0xFFFF) and "
                                       "at most a COUNT"));
    // Tests the last register, not the first one after it: 0xFFF0 with 16 ends at 0xFFFF and
    // passes, with 17 it is refused.
    if (!count || *count > kMaxRead || *reg + *count - 1 > 0xFFFF)
        return Usage(c, QStringLiteral("raw read takes a COUNT of 1 to 125 registers, within "
                                       "0xFFFF"));
    m_request.address = static_cast<std::uint16_t>(*reg);
    m_request.count = static_cast<std::uint16_t>(*count);
    return kExitDone;
}

int RawCommand::PrepareWrite(const Context& c, const QStringList& params) {
    const auto reg = Word(params.value(1), 0);
    // Three words at least: write, REG and one VALUE. The value list below is therefore not empty.
    if (params.size() < 3 || !reg)
        return Usage(c, QStringLiteral("raw write takes REG (0 to 65535, or 0x0000 to 0xFFFF) "
                                       "and one or more VALUEs"));
    std::vector<std::uint16_t> values;
    for (const QString& text : params.mid(2)) {
        const auto v = Word(text, -32768);
        if (!v)
            return Usage(c, QStringLiteral("raw write: \"%1\" is not a register value (-32768 "
                                           "to 65535, or 0x0000 to 0xFFFF)")
                                .arg(text));
        // A negative value wraps to its two's complement: -1 becomes 65535, -32768 becomes 32768.
        values.push_back(static_cast<std::uint16_t>(*v));
    }
    // The size is tested first, so the sum after it stays small enough for an int.
    if (values.size() > kMaxWrite || *reg + static_cast<int>(values.size()) - 1 > 0xFFFF)
        return Usage(c, QStringLiteral("raw write takes up to 123 values, within 0xFFFF"));
    // One value goes with function 06, two or more with 10.
    m_request.function = values.size() == 1 ? fn::WriteSingle : fn::WriteMultiple;
    m_request.address = static_cast<std::uint16_t>(*reg);
    m_request.count = static_cast<std::uint16_t>(values.size());
    // Moved last, since the function and the count above are taken from the size of the list.
    m_request.values = std::move(values);
    return kExitDone;
}

QString RawCommand::ValueText(std::uint16_t v) const {
    return m_hex ? HexWord(v) : QString::number(v);
}

int RawCommand::RunStation(Context& c, ModuleRequests& link) {
    // A copy, so the prepared request stays as it was for a further station.
    ModbusRequest r = m_request;
    r.station = c.station;
    const auto result = RunOrSay(c, link, r);
    if (!result)
        return kExitModule;
    // A read shows what came back. A write shows the values that were sent, as they are not read
    // again.
    if (r.function == fn::ReadHolding || r.function == fn::ReadInput) {
        SayRead(c, result->values);
    } else if (c.json) {
        QJsonArray values;
        for (std::uint16_t v : r.values)
            values.append(v);
        c.PrintJson(Document("raw-write", {{QStringLiteral("function"), r.function},
                                           {QStringLiteral("register"), r.address},
                                           {QStringLiteral("count"), r.count},
                                           {QStringLiteral("values"), values}}));
    } else {
        // Two values from register 40 give "written: 2 registers from 40 (function 10)"; the
        // function is in hex, as in the help.
        c.Say(QStringLiteral("written: %1 register%2 from %3 (function %4)")
                  .arg(r.count)
                  .arg(r.count == 1 ? QString() : QStringLiteral("s"))
                  .arg(r.address)
                  .arg(Hex(r.function, 2, HexLetters::Lower)));
    }
    return kExitDone;
}

// The reply has values without addresses, so each register number is the start address plus the
// position. PrepareRead has made sure that a full reply stays within 0xFFFF.
void RawCommand::SayRead(const Context& c, const std::vector<std::uint16_t>& values) const {
    if (c.json) {
        // Each value is given in three readings, since its type is unknown: 65535 has -1 as
        // "signed".
        QJsonArray registers;
        for (std::size_t i = 0; i < values.size(); ++i)
            registers.append(
                QJsonObject{{QStringLiteral("register"), static_cast<int>(m_request.address + i)},
                            {QStringLiteral("value"), values[i]},
                            {QStringLiteral("signed"), static_cast<std::int16_t>(values[i])},
                            {QStringLiteral("hex"), HexWord(values[i])}});
        c.PrintJson(Document("raw-read", {{QStringLiteral("function"), m_request.function},
                                          {QStringLiteral("registers"), registers}}));
        return;
    }
    std::vector<QStringList> rows;
    for (std::size_t i = 0; i < values.size(); ++i)
        rows.push_back({QString::number(m_request.address + i), ValueText(values[i])});
    Print(c.out, Table(rows));
}

}  // namespace

// Hands out the local class as a Command that the caller owns.
std::unique_ptr<Command> MakeRawCommand() {
    return std::make_unique<RawCommand>();
}

}  // namespace velq::cli
