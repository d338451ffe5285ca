// set: one field written and read back.
#include "cli/CliText.h"
#include "cli/Hex.h"
#include "cli/Lists.h"
#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"

namespace velq::cli {

namespace {

// No default value, so PrepareChannels can tell a missing --ch from a given one by the empty text.
const QCommandLineOption kChannel(QStringLiteral("ch"),
                                  QStringLiteral("The channel, 1 to 12 (or a list such as 1,3-5), "
                                                 "or all."),
                                  QStringLiteral("N|all"));

const QCommandLineOption kBroadcast(QStringLiteral("broadcast"),
                                    QStringLiteral("Allow station 0: every module on the bus "
                                                   "is written."));

// Prepare turns the arguments into m_field, m_channels and m_wanted without any traffic on the
// line. RunStation then builds the writes for its station, sends them and compares a read-back. It
// leaves the members unchanged, so the same prepared value serves whichever station is run next.
class SetCommand : public ModuleCommand {
  public:
    AtBroadcast AtStationZero() const override { return AtBroadcast::OnlyWhenAsked; }
    bool BroadcastAsked(const Arguments& a) const override { return a.IsSet(kBroadcast); }
    const char* Name() const override { return "set"; }
    const char* Synopsis() const override { return "FIELD [--ch N|all] VALUE"; }
    const char* Summary() const override { return "Writes one field and reads it back."; }
    const char* Details() const override {
        return QT_TRANSLATE_NOOP(
            "velq-cli",
            "Fields: station, baud, parity, stop, sensor-type, and per channel type, enable,\n"
            "upper, lower, calibration. Values as the window's lists and boxes take them:\n"
            "  type         0~5V 1~5V 0~10V 2~10V 0~20mA 4~20mA\n"
            "  enable       关闭 低速 快速 (or off, slow, fast)\n"
            "  upper lower  -3276.8 to 3276.7, kept in tenths\n"
            "  calibration  -128 to 127, whole units\n"
            "  sensor-type  PT100 PT1000 K J R S T E B N\n"
            "  baud         300 ... 115200 (not 43000)   parity NONE ODD EVEN   stop 1.0 1.5 "
            "2.0\n"
            "  station      1 to 255\n"
            "--ch all writes all twelve channels: type and enable in one block write.\n"
            "Line settings act after the module restarts.\n");
    }
    void AddOptions(QCommandLineParser& p) const override {
        p.addOption(kChannel);
        p.addOption(kBroadcast);
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override;
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    int PrepareChannels(const Context& c, const QString& fieldText, const QString& channel);
    std::vector<ConfigWrite> Writes(std::uint8_t station) const;
    std::vector<ModbusRequest> Requests(std::uint8_t station,
                                        const std::vector<ConfigWrite>& writes) const;
    int ReadBack(const Context& c, ModuleRequests& link,
                 const std::vector<ConfigWrite>& writes) const;

    ConfigField m_field = ConfigField::Station;
    std::vector<int> m_channels;  // -1 for a field of the module
    // Filled only for m_field on the chosen channels. The other fields keep their defaults and
    // must not be taken for values the user wants written.
    ModuleConfig m_wanted;
};

int SetCommand::Prepare(Context& c, const Arguments& a) {
    const QStringList params = a.Params();
    if (params.size() != 2)
        return Usage(c, QStringLiteral("set takes FIELD and VALUE"));
    QString key = params[0];
    // Field keys use underscores while the command line uses hyphens: sensor-type is looked up as
    // sensor_type.
    key.replace(QLatin1Char('-'), QLatin1Char('_'));
    const auto field = FieldFromKey(key);
    if (!field) {
        c.Error(ErrorCode::Usage,
                QStringLiteral("unknown field \"%1\" (station, baud, parity, stop, sensor-type, "
                               "type, enable, upper, lower, calibration)")
                    .arg(params[0]));
        return kExitUsage;
    }
    // Has to be set before PrepareChannels, which asks whether m_field belongs to a channel, and
    // before the value is parsed, since the accepted values depend on the field.
    m_field = *field;
    if (const int code = PrepareChannels(c, params[0], a.Value(kChannel)); code != kExitDone)
        return code;
    const auto parsed = ParseFieldValue(m_field, params[1]);
    // The parser returns either the reason for refusing the text or the number, so std::get below
    // is reached only when a number is there.
    if (auto* refused = std::get_if<QString>(&parsed)) {
        c.Error(ErrorCode::Usage, *refused);
        return kExitUsage;
    }
    // A field of the module has the one entry -1 in the list, so this loop runs once for it and
    // needs no separate case.
    for (int ch : m_channels)
        SetFieldValue(m_wanted, {m_field, ch}, std::get<std::int32_t>(parsed));
    return kExitDone;
}

int SetCommand::PrepareChannels(const Context& c, const QString& fieldText,
                                const QString& channel) {
    if (!IsChannelField(m_field)) {
        // Refused and not ignored, so a mistaken --ch does not pass for a setting of one channel
        // when the whole module would be changed.
        if (!channel.isEmpty()) {
            c.Error(
                ErrorCode::Usage,
                QStringLiteral("%1 is not a channel's field: --ch does not apply").arg(fieldText));
            return kExitUsage;
        }
        m_channels = {-1};
        return kExitDone;
    }
    // There is no default channel: the user has to say all before twelve channels are written.
    if (channel.isEmpty()) {
        c.Error(ErrorCode::Usage,
                QStringLiteral("%1 is a channel's field: give --ch N or --ch all").arg(fieldText));
        return kExitUsage;
    }
    const auto channels = ChannelList(channel);
    if (!channels) {
        c.Error(ErrorCode::Usage,
                QStringLiteral("--ch takes 1 to 12 or all, not \"%1\"").arg(channel));
        return kExitUsage;
    }
    m_channels = *channels;
    return kExitDone;
}

// Builds one single-register write per channel, even when Requests then sends a block instead. The
// list also supplies the names for messages and the addresses and values for the read-back, so its
// order must stay that of m_channels.
std::vector<ConfigWrite> SetCommand::Writes(std::uint8_t station) const {
    std::vector<ConfigWrite> writes;
    for (int ch : m_channels) {
        const FieldRef ref{m_field, ch};
        writes.push_back(
            {ref, {station, fn::WriteSingle, FieldRegister(ref), 1, {FieldWord(m_wanted, ref)}}});
    }
    return writes;
}

std::vector<ModbusRequest> SetCommand::Requests(std::uint8_t station,
                                                const std::vector<ConfigWrite>& writes) const {
    // All twelve at once where the window has a block write for the group.
    const bool block = m_channels.size() == kChannelCount &&
                       (m_field == ConfigField::InputType || m_field == ConfigField::InputEnable);
    if (!block) {
        std::vector<ModbusRequest> requests;
        for (const ConfigWrite& w : writes)
            requests.push_back(w.request);
        return requests;
    }
    // Each channel was given the same parsed value, so the first word stands for the whole block.
    const std::uint16_t word = writes[0].request.values[0];
    return {m_field == ConfigField::InputType ? WriteAllAnalogType(station, word).request
                                              : WriteAllInputEnable(station, word).request};
}

int SetCommand::RunStation(Context& c, ModuleRequests& link) {
    const std::vector<ConfigWrite> writes = Writes(c.station);
    // Counts fields and not requests, because it is used as an index into writes when a later
    // request fails.
    std::size_t written = 0;
    for (const ModbusRequest& r : Requests(c.station, writes)) {
        // The first failure ends the station. Nothing is rolled back, so the note names what the
        // module has already taken: with --ch 1,3-5 and the third write failing, written is 2 and
        // channels 1 and 3 are named.
        if (!RunOrSay(c, link, r)) {
            if (written)
                c.Note(QStringLiteral("written before that: %1")
                           .arg(Names({writes.begin(), writes.begin() + written}).join(", ")));
            return kExitModule;
        }
        // One block write covers all twelve channels, a single write just one.
        written += r.function == fn::WriteMultiple ? kChannelCount : 1;
    }
    return ReadBack(c, link, writes);
}

// What the module holds now, read back.
int SetCommand::ReadBack(const Context& c, ModuleRequests& link,
                         const std::vector<ConfigWrite>& writes) const {
    // The channels' registers of one field lie side by side: one read from the
    // lowest covers them (a list of channels reads the gaps too).
    std::uint16_t first = writes.front().request.address;
    std::uint16_t last = first;
    for (const ConfigWrite& w : writes) {
        first = std::min(first, w.request.address);
        last = std::max(last, w.request.address);
    }
    // Addressed to the same station even after its station number was written, since line settings
    // act only after a restart.
    const ModbusRequest back{
        c.station, fn::ReadHolding, first, static_cast<std::uint16_t>(last - first + 1), {}};
    const auto readBack = RunOrSay(c, link, back);
    // The writes have already been acknowledged here, so the note says that only the confirmation
    // is lacking. The exit code is still a failure.
    if (!readBack) {
        c.Note(QStringLiteral("written, not read back: %1").arg(Names(writes).join(", ")));
        return kExitModule;
    }
    // The reply is stored by register address, so each write can be checked at its own address
    // whatever else the range covered.
    RegisterImage image;
    StoreReadValues(back, readBack->values, image);
    const auto unconfirmed = UnconfirmedWrites(writes, image);
    // One text serves every line of output, because all the channels were given the same value.
    const QString text = FieldText(m_wanted, writes.front().field);
    // A mismatch does not end the method: the result is still printed, with the unconfirmed fields
    // marked, and only the return value at the end turns it into a failure.
    if (!unconfirmed.empty())
        c.Failed(ErrorCode::NotReadBack, QStringLiteral("not confirmed by the read-back: %1")
                                             .arg(Names(unconfirmed).join(", ")));
    if (c.json) {
        c.PrintJson(Document("set", {{QStringLiteral("fields"), NameArray(writes)},
                                     {QStringLiteral("value"), text},
                                     {QStringLiteral("unconfirmed"), NameArray(unconfirmed)}}));
    } else {
        for (const ConfigWrite& w : writes) {
            // Checks this one write again on its own, so a channel that did take the value is
            // shown without the raw word even when a neighbour did not.
            const bool ok = UnconfirmedWrites({w}, image).empty();
            c.Say(QStringLiteral("%1 = %2%3")
                      .arg(FieldName(w.field), text,
                           ok ? QString()
                              : QStringLiteral("  (reads back %1)")
                                    .arg(HexWord(image[w.request.address]))));
        }
    }
    if (IsLineField(m_field))
        SayLineActsAfterRestart(c);
    return unconfirmed.empty() ? kExitDone : kExitModule;
}

}  // namespace

std::unique_ptr<Command> MakeSetCommand() {
    return std::make_unique<SetCommand>();
}

}  // namespace velq::cli
