#pragma once

// The topics and payloads serve publishes over MQTT: a JSON state per station
// after every answered reading, the availability of each station and of the
// process, and Home Assistant's discovery configs (one device per station,
// a sensor per channel).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velq {

// A name as a topic level: letters, digits, '-' and '_' kept, every run of
// anything else one '_', none at either end ("/dev/ttyUSB0" -> "dev_ttyUSB0").
std::string TopicSafe(const std::string& name);

struct MqttNames {
    std::string prefix = "velq";
    std::string name;  // topic-safe
    std::string Status() const { return prefix + "/" + name + "/status"; }
    std::string State(int station) const;
    std::string Availability(int station) const;
    // velq_NAME_STATION: the module draws a new random ID at every start, so
    // the line and the station are its identity.
    std::string DeviceId(int station) const;
    std::string DiscoveryTopic(int station, int channel) const;  // channel 1..12
};

// {"time":"2027-01-03T22:40:00.123Z","ch1":41.2,...,"ch12":21.3}: each value
// as the window shows it, null for the module's error mark.
std::string StateJson(std::int64_t wallMs, const std::array<std::uint16_t, 12>& words);

// What a channel's input type register holds, as a sensor's unit.
struct ChannelUnit {
    const char* unit = nullptr;         // "V", "mA", "°C"; none for a code not known
    const char* deviceClass = nullptr;  // Home Assistant's: voltage, current, temperature
};
ChannelUnit UnitOfTypeWord(std::uint16_t word);

// The retained config of one channel's sensor; expire_after three intervals.
std::string DiscoveryJson(const MqttNames& names, int station, int channel, ChannelUnit unit,
                          int intervalMs);

}  // namespace velq
