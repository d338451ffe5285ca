/*
 * Publishes what the poll schedule reports and remembers per station what a new connection must be
 * told again. A reading goes through OnRead to the state topic, then to AskTypes until the units
 * are known and to Discover until the configs are sent; state changes go through OnState. The
 * owner calls Connected after each connect and Closing before the goodbye. The schedule and the
 * sink are held by reference and must outlive this object.
 */
#include "serve/MqttPublisher.h"

#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"

namespace velq {

namespace {

// These must equal the payloads named in DiscoveryJson and the will text set by MqttClient.
const char* kOnline = "online";
const char* kOffline = "offline";

}  // namespace

MqttPublisher::MqttPublisher(PollSchedule& poll, MqttSink& sink, MqttNames names, bool discovery)
    : m_poll(poll), m_sink(sink), m_names(std::move(names)), m_discovery(discovery) {
    for (const PolledStation& s : m_poll.Stations())
        m_stations[s.station];
    m_readId = m_poll.Read().Attach([this](const PolledStation& s) { OnRead(s); });
    m_stateId = m_poll.StateChanged().Attach(
        [this](const PolledStation& s, PolledStation::State) { OnState(s); });
}

MqttPublisher::~MqttPublisher() {
    *m_alive = false;
    m_poll.Read().Detach(m_readId);
    m_poll.StateChanged().Detach(m_stateId);
}

void MqttPublisher::OnRead(const PolledStation& s) {
    if (!s.words)
        return;
    Station& st = m_stations[s.station];
    m_sink.Publish(m_names.State(s.station), StateJson(s.readWallMs, *s.words), 1, false);
    SetAvailability(s.station, kOnline);
    if (!m_discovery || st.discovered)
        return;
    if (!st.units)
        AskTypes(s.station);
    else
        Discover(s.station);
}

// Any other state leaves the last availability standing.
void MqttPublisher::OnState(const PolledStation& s) {
    if (s.state == PolledStation::State::Answering)
        SetAvailability(s.station, kOnline);
    else if (s.state == PolledStation::State::BackedOff || s.state == PolledStation::State::NoLine)
        SetAvailability(s.station, kOffline);
}

void MqttPublisher::SetAvailability(int station, const std::string& value) {
    Station& st = m_stations[station];
    if (st.availability == value)
        return;
    // Stored even if the publish fails: Connected sends the stored value once there is a
    // connection.
    st.availability = value;
    m_sink.Publish(m_names.Availability(station), value, 1, true);
}

void MqttPublisher::AskTypes(int station) {
    Station& st = m_stations[station];
    if (st.asking)
        return;
    ModbusRequest r;
    r.station = static_cast<std::uint8_t>(station);
    r.function = fn::ReadHolding;
    r.address = reg::AnalogType;
    r.count = kChannelCount;
    // Expires with the publisher, so a reply that comes later returns before it touches
    // m_stations.
    const std::weak_ptr<bool> alive = m_alive;
    // False when the request was not queued; the next answered reading then tries again.
    st.asking = m_poll.Forward(r, [this, alive, station](const Outcome& o) {
        if (alive.expired())
            return;
        Station& st = m_stations[station];
        st.asking = false;
        const auto words =
            o.kind == OutcomeKind::Answer ? BlockWords(o.request, o.reply) : std::nullopt;
        if (words && words->size() == static_cast<std::size_t>(kChannelCount)) {
            std::array<ChannelUnit, 12> units{};
            for (int ch = 0; ch < kChannelCount; ++ch)
                units[ch] = UnitOfTypeWord((*words)[ch]);
            st.units = units;
        } else if (o.kind == OutcomeKind::Exception) {
            // A module without the type registers: its sensors go without a unit.
            st.units = std::array<ChannelUnit, 12>{};
        } else {
            return;  // asked again after the next answered reading
        }
        Discover(station);
    });
}

void MqttPublisher::Discover(int station) {
    Station& st = m_stations[station];
    if (!st.units || !m_sink.Connected())
        return;
    bool all = true;
    for (int ch = 0; ch < kChannelCount; ++ch)
        all = m_sink.Publish(
                  m_names.DiscoveryTopic(station, ch + 1),
                  DiscoveryJson(m_names, station, ch + 1, (*st.units)[ch], m_poll.IntervalMs()), 1,
                  true) &&
              all;
    st.discovered = all;
}

void MqttPublisher::Connected() {
    // Replaces the retained "offline" that the will or an earlier Closing may have left.
    m_sink.Publish(m_names.Status(), kOnline, 1, true);
    for (auto& [station, st] : m_stations) {
        if (!st.availability.empty())
            m_sink.Publish(m_names.Availability(station), st.availability, 1, true);
        if (m_discovery && st.units) {
            // Cleared first, so if this sending fails, OnRead repeats it.
            st.discovered = false;
            Discover(station);
        }
    }
}

// A clean disconnect suppresses the will, so "offline" has to be published here. The stored
// availability is kept as it was.
void MqttPublisher::Closing() {
    for (auto& [station, st] : m_stations)
        if (!st.availability.empty())
            m_sink.Publish(m_names.Availability(station), kOffline, 1, true);
    m_sink.Publish(m_names.Status(), kOffline, 1, true);
}

}  // namespace velq
