// read: values as the window shows them.
#include <QJsonDocument>

#include "cli/CliText.h"
#include "cli/Hex.h"
#include "cli/Lists.h"
#include "cli/ModuleSteps.h"
#include "cli/commands/AllCommands.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"

namespace velq::cli {

namespace {

// Reads values from a module and prints them, as JSON when the context asks for it and as text
// otherwise. Prepare turns the parameters into a selection, a zero-based channel and a raw layout;
// RunStation then picks a reader by that selection, so Prepare has to succeed first. Each reader
// fetches what it needs over the link and returns kExitModule, printing no value, when a result is
// missing. The readers are const, so the selection stays the same from one station to the next.
const QCommandLineOption kLayout(QStringLiteral("layout"),
                                 QStringLiteral("Raw layout: 1 (function 03), 2 (function 04) or "
                                                "kestra (default 1)."),
                                 QStringLiteral("1|2|kestra"), QStringLiteral("1"));

enum class What { Channels, Channel, Config, Id, Temperature, Raw };

// Gives back the spellings that Prepare accepts for --layout, so a printed layout can be passed in
// again. Whatever is neither Protocol1 nor Protocol2 comes out as kestra, so a new layout needs
// its own branch here.
QString LayoutName(RawLayout layout) {
    return layout == RawLayout::Protocol1   ? QStringLiteral("1")
           : layout == RawLayout::Protocol2 ? QStringLiteral("2")
                                            : QStringLiteral("kestra");
}

class ReadCommand : public ModuleCommand {
  public:
    // A Modbus broadcast gets no reply, so a read sent to station 0 would have nothing to show.
    AtBroadcast AtStationZero() const override { return AtBroadcast::Refused; }
    const char* Name() const override { return "read"; }
    const char* Synopsis() const override {
        return "channels | ch N | config | id | temperature | raw N [--layout 1|2|kestra]";
    }
    const char* Summary() const override { return "Reads values as the window shows them."; }
    const char* Details() const override {
        return QT_TRANSLATE_NOOP(
            "velq-cli",
            "  channels      CH1 to CH12, in tenths; 错误 where the module marks an error\n"
            "  ch N          one channel\n"
            "  config        station, line, sensor type and every channel's settings\n"
            "  id            the module's random ID\n"
            "  temperature   the module's temperature\n"
            "  raw N         channel N's raw converter value and its V or mA (or mark), "
            "converted\n"
            "                by the channel's input type as the module holds it\n");
    }
    void AddOptions(QCommandLineParser& p) const override { p.addOption(kLayout); }

  protected:
    int Prepare(Context& c, const Arguments& a) override;
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    int Channels(const Context& c, ModuleRequests& link) const;
    int OneChannel(const Context& c, ModuleRequests& link) const;
    int Config(const Context& c, ModuleRequests& link) const;
    int Word(const Context& c, ModuleRequests& link) const;  // id and temperature
    int Raw(const Context& c, ModuleRequests& link) const;

    // Chosen in Prepare and used twice afterwards: by the switch in RunStation, and by Word to
    // tell the ID from the temperature.
    What m_what = What::Channels;
    int m_channel = 0;  // 0..11
    RawLayout m_layout = RawLayout::Protocol1;
};

// Accepts a parameter list only when both the word and the count fit. "ch 5" gives channel 5 and
// passes as two parameters, "ch 13" leaves the channel empty, and "channels 5" fails because that
// word must stand alone; the last two end in the usage message.
int ReadCommand::Prepare(Context& c, const Arguments& a) {
    const QStringList params = a.Params();
    const QString what = params.value(0);
    // QStringList::value returns an empty string when the second parameter is absent, so this line
    // is reached without a size check.
    const auto channel = Integer(params.value(1), 1, kChannelCount);
    const bool one = params.size() == 1;
    const bool two = params.size() == 2 && channel;
    if (what == QLatin1String("channels") && one)
        m_what = What::Channels;
    else if (what == QLatin1String("ch") && two)
        m_what = What::Channel;
    else if (what == QLatin1String("config") && one)
        m_what = What::Config;
    else if (what == QLatin1String("id") && one)
        m_what = What::Id;
    else if (what == QLatin1String("temperature") && one)
        m_what = What::Temperature;
    else if (what == QLatin1String("raw") && two)
        m_what = What::Raw;
    else
        return Usage(c, QStringLiteral("read takes channels, ch N, config, id, temperature or "
                                       "raw N (N from 1 to 12)"));
    // The user counts channels from 1, the requests from 0: "ch 5" stores 4. The optional is
    // dereferenced only when two is true, which includes that it holds a number.
    m_channel = two ? *channel - 1 : 0;
    // Lower-casing lets "KESTRA" match. The layout is checked for every kind of read, so a bad
    // --layout is refused even with "read channels", which does not use it.
    const QString layout = a.Value(kLayout).toLower();
    if (layout == QLatin1String("1"))
        m_layout = RawLayout::Protocol1;
    else if (layout == QLatin1String("2"))
        m_layout = RawLayout::Protocol2;
    else if (layout == QLatin1String("kestra"))
        m_layout = RawLayout::Kestra;
    else
        return Usage(c, QStringLiteral("--layout takes 1, 2 or kestra"));
    return kExitDone;
}

int ReadCommand::RunStation(Context& c, ModuleRequests& link) {
    switch (m_what) {
        case What::Channels:
            return Channels(c, link);
        case What::Channel:
            return OneChannel(c, link);
        case What::Config:
            return Config(c, link);
        case What::Id:
        case What::Temperature:
            return Word(c, link);
        case What::Raw:
            return Raw(c, link);
    }
    // Each enumerator returns inside the switch, so a new value of What needs a case there or it
    // ends here as a usage error.
    return kExitUsage;
}

// One request fetches the whole set of channels. The loops index the values and the texts from 0
// to kChannelCount - 1, so both must hold that many entries; the label adds 1, which makes index 0
// CH1.
int ReadCommand::Channels(const Context& c, ModuleRequests& link) const {
    const auto r = RunOrSay(c, link, ReadAllChannelValues(c.station).request);
    if (!r)
        return kExitModule;
    const QStringList texts = ChannelTexts(r->values);
    if (c.json) {
        QJsonArray a;
        for (int ch = 0; ch < kChannelCount; ++ch)
            a.append(ChannelJson(ch, r->values[ch], texts[ch]));
        c.PrintJson(Document("channels", {{QStringLiteral("channels"), a}}));
    } else {
        std::vector<QStringList> rows;
        for (int ch = 0; ch < kChannelCount; ++ch)
            rows.push_back({QStringLiteral("CH%1").arg(ch + 1), texts[ch]});
        Print(c.out, Table(rows));
    }
    return kExitDone;
}

int ReadCommand::OneChannel(const Context& c, ModuleRequests& link) const {
    // The result of ReadChannelValue is dereferenced unchecked. That rests on Prepare having kept
    // m_channel within 0 to 11.
    const auto r = RunOrSay(c, link, ReadChannelValue(c.station, m_channel)->request);
    if (!r)
        return kExitModule;
    // The reply holds just the requested channel, so its value and text sit at index 0 whatever
    // m_channel is.
    const QString text = ChannelTexts(r->values).value(0);
    if (c.json)
        c.PrintJson(Document("channel", ChannelJson(m_channel, r->values[0], text)));
    else
        c.Say(QStringLiteral("CH%1  %2").arg(m_channel + 1).arg(text));
    return kExitDone;
}

int ReadCommand::Config(const Context& c, ModuleRequests& link) const {
    const auto config = ReadConfig(c, link);
    if (!config)
        return kExitModule;
    // ConfigToJson gives serialized text, so it is parsed back into an object for PrintJson.
    // Unlike the other readers, this one prints the object without wrapping it in Document.
    if (c.json)
        c.PrintJson(QJsonDocument::fromJson(ConfigToJson(*config)).object());
    else
        Print(c.out, ConfigTable(*config));
    return kExitDone;
}

// Serves both single-word reads. The same flag picks the request and later the output, so the word
// is never shown as the wrong kind.
int ReadCommand::Word(const Context& c, ModuleRequests& link) const {
    const bool id = m_what == What::Id;
    const auto r =
        RunOrSay(c, link, (id ? ReadRandomId(c.station) : ReadTemperature(c.station)).request);
    if (!r)
        return kExitModule;
    const std::uint16_t v = r->values[0];
    if (id && c.json)
        c.PrintJson(Document("id", {{QStringLiteral("id"), v}}));
    else if (id)
        c.Say(IdText(v));
    else if (c.json)
        c.PrintJson(Document("temperature", {{QStringLiteral("temperature"), ChannelJsonValue(v)},
                                             {QStringLiteral("text"), TemperatureText(v)}}));
    else
        c.Say(TemperatureText(v));
    return kExitDone;
}

int ReadCommand::Raw(const Context& c, ModuleRequests& link) const {
    // The conversion needs the channel's input type; the window takes it
    // from its list, here it comes from the module itself.
    const auto type = RunOrSay(c, link, ReadAnalogType(c.station, m_channel)->request);
    if (!type)
        return kExitModule;
    // A word that matches no known type gives a negative index. The read goes on with it, so the
    // raw number is still shown; only the table lookup below has to be guarded.
    const int typeIndex = AnalogTypeIndexOfWord(type->values[0]);
    const auto r = RunOrSay(c, link, ReadRawValue(c.station, m_layout, m_channel)->request);
    if (!r)
        return kExitModule;
    const RawTexts t = RawValueTexts(m_layout, r->values[0], typeIndex);
    // The negative index must not reach kAnalogTypeEntries, so an unknown type is named by its
    // word in hex. The entry's length is passed along, so no terminating zero is relied on.
    const QString typeText = typeIndex >= 0
                                 ? QString::fromUtf8(kAnalogTypeEntries[typeIndex].data(),
                                                     kAnalogTypeEntries[typeIndex].size())
                                 : QStringLiteral("unknown type %1").arg(HexWord(type->values[0]));
    const QString shown = QString::fromStdString(t.reading.text);
    if (c.json) {
        const char* kind = t.reading.kind == RawReading::Kind::Value  ? "value"
                           : t.reading.kind == RawReading::Kind::Mark ? "mark"
                                                                      : "none";
        // The JSON carries the raw value as a number and leaves an empty text empty, with kind
        // telling value, mark and none apart. The table below prints "---" for an empty text
        // instead.
        c.PrintJson(Document("raw-value", {{QStringLiteral("channel"), m_channel + 1},
                                           {QStringLiteral("layout"), LayoutName(m_layout)},
                                           {QStringLiteral("raw"), t.raw.toInt()},
                                           {QStringLiteral("type"), typeText},
                                           {QStringLiteral("kind"), QLatin1String(kind)},
                                           {QStringLiteral("text"), shown}}));
        return kExitDone;
    }
    // The table's last character is cut off before it goes to Say, whereas Channels hands its
    // table whole to Print.
    c.Say(Table({{QStringLiteral("channel"), QStringLiteral("CH%1").arg(m_channel + 1)},
                 {QStringLiteral("layout"), LayoutName(m_layout)},
                 {QStringLiteral("raw"), t.raw},
                 {QStringLiteral("type"), typeText},
                 {QStringLiteral("value"), shown.isEmpty() ? QStringLiteral("---") : shown}})
              .chopped(1));
    return kExitDone;
}

}  // namespace

// ReadCommand lives in an unnamed namespace, so other source files can get one only through this
// function, as a Command.
std::unique_ptr<Command> MakeReadCommand() {
    return std::make_unique<ReadCommand>();
}

}  // namespace velq::cli
