// What serve publishes over MQTT, on virtual time: the topics and payloads,
// and when each goes out as stations answer, fall silent and come back, and
// as the broker connection comes and goes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "serve/MqttMessages.h"
#include "serve/MqttPublisher.h"
#include "session/PollSchedule.h"
#include "tests/session/ScriptedBus.h"

namespace velq {
namespace {

using test::ScriptedBus;

struct Sent {
    std::string topic, payload;
    int qos;
    bool retain;
};

struct RecordingSink : MqttSink {
    bool connected = true;
    std::vector<Sent> sent;
    bool Publish(const std::string& topic, const std::string& payload, int qos,
                 bool retain) override {
        if (!connected)
            return false;
        sent.push_back({topic, payload, qos, retain});
        return true;
    }
    bool Connected() const override { return connected; }
    std::vector<Sent> On(const std::string& topic) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.topic == topic)
                out.push_back(s);
        return out;
    }
    int Starting(const std::string& prefix) const {
        int n = 0;
        for (const Sent& s : sent)
            n += s.topic.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST(MqttMessages, NamesStatesAndUnits) {
    const std::pair<const char*, const char*> names[] = {
        {"COM7", "COM7"},
        {"/dev/ttyUSB0", "dev_ttyUSB0"},
        {"tcp://10.0.0.5:4001", "tcp_10_0_0_5_4001"},
        {"line #1/+", "line_1"},
        {"a-b_c", "a-b_c"},
    };
    for (const auto& [in, out] : names)
        EXPECT_EQ(TopicSafe(in), out) << in;

    std::array<std::uint16_t, 12> words{};
    words[0] = 412;                             // 41.2
    words[1] = static_cast<std::uint16_t>(-5);  // -0.5
    words[2] = 0xF800;                          // the error mark
    words[3] = 1000;                            // 100
    words[11] = 213;
    EXPECT_EQ(StateJson(1799000000123, words),
              "{\"time\":\"2027-01-03T18:13:20.123Z\",\"ch1\":41.2,\"ch2\":-0.5,\"ch3\":null,"
              "\"ch4\":100,\"ch5\":0,\"ch6\":0,\"ch7\":0,\"ch8\":0,\"ch9\":0,\"ch10\":0,"
              "\"ch11\":0,\"ch12\":21.3}");

    const std::pair<std::uint16_t, const char*> units[] = {
        {0x2A, "V"},     {0x2C, "V"},     {0x2D, "V"},      {0x2F, "V"},  {0x40, "mA"},
        {0x42, "mA"},    {0x00, "°C"},    {0x01, "°C"},     {0x10, "°C"}, {0x17, "°C"},
        {0x18, nullptr}, {0x2B, nullptr}, {0x142, nullptr},
    };
    for (const auto& [word, unit] : units) {
        const ChannelUnit u = UnitOfTypeWord(word);
        if (unit)
            EXPECT_STREQ(u.unit, unit) << word;
        else
            EXPECT_EQ(u.unit, nullptr) << word;
    }

    MqttNames n{"velq", "line1"};
    const std::string config = DiscoveryJson(n, 5, 3, {"mA", "current"}, 1000);
    for (const char* part :
         {"\"unique_id\":\"velq_line1_5_ch3\"", "\"state_topic\":\"velq/line1/5/state\"",
          "\"value_template\":\"{{ value_json.ch3 }}\"", "\"unit_of_measurement\":\"mA\"",
          "\"state_class\":\"measurement\"", "\"expire_after\":3",
          "\"availability\":[{\"topic\":\"velq/line1/status\"},{\"topic\":"
          "\"velq/line1/5/availability\"}]",
          "\"availability_mode\":\"all\"", "\"identifiers\":[\"velq_line1_5\"]"})
        EXPECT_NE(config.find(part), std::string::npos) << part << "\n" << config;
    EXPECT_EQ(n.DiscoveryTopic(5, 12), "homeassistant/sensor/velq_line1_5_ch12/config");
    // A long interval rounds up to whole seconds.
    EXPECT_NE(DiscoveryJson(n, 5, 3, {}, 1500).find("\"expire_after\":5"), std::string::npos);
    EXPECT_EQ(DiscoveryJson(n, 5, 3, {}, 1500).find("unit_of_measurement"), std::string::npos);
}

// Stations 1 and 5 answer, 9 is silent. Station 1's type registers hold a
// voltage, a current and a sensor type; 5's hold codes that are no type.
struct Published : ::testing::Test {
    Published() {
        bus.written[{1, 0xC8}] = 0x2A;
        bus.written[{1, 0xC9}] = 0x42;
        bus.written[{1, 0xCA}] = 0x10;
        for (int ch = 3; ch < 12; ++ch)
            bus.written[{1, static_cast<std::uint16_t>(0xC8 + ch)}] = 0x2D;
    }
    ScriptedBus bus{{1, 5}};
    PollSchedule poll{*bus.cycle, bus.vt, bus.vt,
                      {1, 5, 9},  1000,   [] {
                          return std::int64_t{1799000000000}; }};
    RecordingSink sink;
};

TEST_F(Published, StatesAfterEachAnswerDiscoveryOnceWithUnitsAvailabilityOnChange) {
    MqttPublisher publisher(poll, sink, {"velq", "COM7"}, true);
    std::map<int, int> typeReads;
    const auto heard = bus.lib.onWrite;
    bus.lib.onWrite = [&](int port, const Bytes& frame) {
        if (frame.size() >= 4 && frame[1] == 0x03 && frame[2] == 0x00 && frame[3] == 0xC8)
            ++typeReads[frame[0]];
        heard(port, frame);
    };
    int reads1 = 0;
    poll.Read().Attach([&](const PolledStation& s) { reads1 += s.station == 1; });
    poll.Start();
    bus.vt.Advance(10'000);

    // One state per answered reading, QoS 1, not retained, with that reading's values.
    const auto states = sink.On("velq/COM7/1/state");
    EXPECT_EQ(static_cast<int>(states.size()), reads1);
    ASSERT_GE(states.size(), 9u);
    EXPECT_EQ(states[0].qos, 1);
    EXPECT_FALSE(states[0].retain);
    std::array<std::uint16_t, 12> last = *poll.Find(1)->words;
    EXPECT_EQ(states.back().payload, StateJson(1799000000000, last));
    // Nothing for the silent station but its availability.
    EXPECT_TRUE(sink.On("velq/COM7/9/state").empty());
    const auto avail9 = sink.On("velq/COM7/9/availability");
    ASSERT_EQ(avail9.size(), 1u);
    EXPECT_EQ(avail9[0].payload, "offline");
    EXPECT_TRUE(avail9[0].retain);
    ASSERT_EQ(sink.On("velq/COM7/1/availability").size(), 1u);
    EXPECT_EQ(sink.On("velq/COM7/1/availability")[0].payload, "online");

    // Twelve configs per answering station, once, retained, after its first state.
    EXPECT_EQ(sink.Starting("homeassistant/sensor/velq_COM7_1_"), 12);
    EXPECT_EQ(sink.Starting("homeassistant/sensor/velq_COM7_5_"), 12);
    EXPECT_EQ(sink.Starting("homeassistant/sensor/velq_COM7_9_"), 0);
    std::size_t firstState = 0, firstConfig = 0;
    for (std::size_t i = sink.sent.size(); i-- > 0;) {
        if (sink.sent[i].topic == "velq/COM7/1/state")
            firstState = i;
        if (sink.sent[i].topic.rfind("homeassistant/sensor/velq_COM7_1_", 0) == 0)
            firstConfig = i;
    }
    EXPECT_LT(firstState, firstConfig);
    const auto unitOf = [&](int station, int ch) {
        const auto c = sink.On("homeassistant/sensor/velq_COM7_" + std::to_string(station) + "_ch" +
                               std::to_string(ch) + "/config");
        EXPECT_EQ(c.size(), 1u);
        EXPECT_TRUE(!c.empty() && c[0].retain);
        const std::string& p = c.empty() ? std::string() : c[0].payload;
        const auto at = p.find("\"unit_of_measurement\":\"");
        return at == std::string::npos ? std::string("none")
                                       : p.substr(at + 23, p.find('"', at + 23) - at - 23);
    };
    EXPECT_EQ(unitOf(1, 1), "V");
    EXPECT_EQ(unitOf(1, 2), "mA");
    EXPECT_EQ(unitOf(1, 3), "°C");
    EXPECT_EQ(unitOf(1, 12), "V");
    EXPECT_EQ(unitOf(5, 1), "none");
    // The types were read once, between the polls.
    EXPECT_EQ(typeReads[1], 1);
    EXPECT_EQ(typeReads[5], 1);

    // Station 1 falls silent: "offline" once it is backed off, three
    // intervals after its last answer and a reply time-out (with the reply's
    // line time); no state meanwhile.
    bus.stations.erase(1);
    bus.vt.Advance(500);  // what was on its way has come
    const std::size_t before = sink.On("velq/COM7/1/state").size();
    bus.vt.Advance(2'700);
    EXPECT_EQ(sink.On("velq/COM7/1/state").size(), before);
    ASSERT_EQ(sink.On("velq/COM7/1/availability").size(), 2u);
    EXPECT_EQ(sink.On("velq/COM7/1/availability")[1].payload, "offline");
    // And back: "online" with its first answer, the configs not sent again.
    bus.stations.insert(1);
    bus.vt.Advance(70'000);
    ASSERT_EQ(sink.On("velq/COM7/1/availability").size(), 3u);
    EXPECT_EQ(sink.On("velq/COM7/1/availability")[2].payload, "online");
    EXPECT_GT(sink.On("velq/COM7/1/state").size(), before);
    EXPECT_EQ(sink.Starting("homeassistant/sensor/velq_COM7_1_"), 12);
    poll.Stop();
}

// While the broker is away nothing is sent; on the connection what is
// retained is sent again: the process's status, every availability and the
// configs. Without discovery no config goes out at all.
TEST_F(Published, AReconnectionSendsWhatIsRetainedAgain) {
    MqttPublisher publisher(poll, sink, {"velq", "COM7"}, true);
    sink.connected = false;
    poll.Start();
    bus.vt.Advance(10'000);
    EXPECT_TRUE(sink.sent.empty());
    // Not connected, the types are read all the same, so the configs are ready.
    sink.connected = true;
    publisher.Connected();
    EXPECT_EQ(sink.On("velq/COM7/status").size(), 1u);
    EXPECT_EQ(sink.On("velq/COM7/status")[0].payload, "online");
    EXPECT_EQ(sink.On("velq/COM7/1/availability").at(0).payload, "online");
    EXPECT_EQ(sink.On("velq/COM7/9/availability").at(0).payload, "offline");
    EXPECT_EQ(sink.Starting("homeassistant/"), 24);
    // Once more, as after a broker restart that kept nothing.
    publisher.Connected();
    EXPECT_EQ(sink.Starting("homeassistant/"), 48);
    publisher.Closing();
    EXPECT_EQ(sink.On("velq/COM7/status").back().payload, "offline");
    EXPECT_EQ(sink.On("velq/COM7/1/availability").back().payload, "offline");
    poll.Stop();

    RecordingSink plain;
    PollSchedule again(*bus.cycle, bus.vt, bus.vt, {1}, 1000);
    MqttPublisher quiet(again, plain, {"velq", "COM7"}, false);
    again.Start();
    bus.vt.Advance(5'000);
    quiet.Connected();
    EXPECT_EQ(plain.Starting("homeassistant/"), 0);
    EXPECT_GT(plain.On("velq/COM7/1/state").size(), 3u);
    again.Stop();
}

}  // namespace
}  // namespace velq
