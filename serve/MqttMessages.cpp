/*
 * Builds topics and JSON payloads by plain string appending, with no state of its own. Text that
 * comes from names, topics or units passes through JsonString; numbers and fixed keys are appended
 * directly. A discovery config points at the topics MqttNames gives and at the keys StateJson
 * writes, so these have to change together.
 */
#include "serve/MqttMessages.h"

#include <cstdio>
#include <ctime>

#include "device/NumberText.h"
#include "device/RegisterMap.h"

namespace velq {

namespace {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// UTC with milliseconds, as ISO 8601 writes it.
std::string IsoTime(std::int64_t wallMs) {
    // 1500 ms splits into second 1 and 500 ms, giving 1970-01-01T00:00:01.500Z.
    const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<int>(wallMs % 1000));
    return text;
}

}  // namespace

std::string TopicSafe(const std::string& name) {
    std::string out;
    bool gap = false;
    for (const char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!keep) {
            gap = true;
            continue;
        }
        // A gap is written only when a kept character follows, which drops it at both ends:
        // "a//b/" gives "a_b". A name with nothing to keep gives an empty string.
        if (gap && !out.empty())
            out += '_';
        gap = false;
        out += c;
    }
    return out;
}

std::string MqttNames::State(int station) const {
    return prefix + "/" + name + "/" + std::to_string(station) + "/state";
}

std::string MqttNames::Availability(int station) const {
    return prefix + "/" + name + "/" + std::to_string(station) + "/availability";
}

std::string MqttNames::DeviceId(int station) const {
    return "velq_" + name + "_" + std::to_string(station);
}

// The root is Home Assistant's default discovery prefix, not `prefix`. Name "line1", station 3,
// channel 2 give homeassistant/sensor/velq_line1_3_ch2/config.
std::string MqttNames::DiscoveryTopic(int station, int channel) const {
    return "homeassistant/sensor/" + DeviceId(station) + "_ch" + std::to_string(channel) +
           "/config";
}

std::string StateJson(std::int64_t wallMs, const std::array<std::uint16_t, 12>& words) {
    std::string out = "{\"time\":\"" + IsoTime(wallMs) + "\"";
    for (int ch = 0; ch < 12; ++ch) {
        // Registers are unsigned but hold signed values: 0xFFFB is -5. The error mark is compared
        // after this conversion.
        const auto raw = static_cast<std::int16_t>(words[ch]);
        out += ",\"ch" + std::to_string(ch + 1) + "\":";
        out += raw == kErrorMark ? std::string("null") : TenthsText(raw);
    }
    return out + "}";
}

// Analog types are tried first, their unit taken from the end of the entry's text; then the sensor
// codes. An unknown word gives null pointers, and DiscoveryJson leaves those fields out.
ChannelUnit UnitOfTypeWord(std::uint16_t word) {
    const int analog = AnalogTypeIndexOfWord(word);
    if (analog >= 0)
        return kAnalogTypeEntries[analog].ends_with("mA") ? ChannelUnit{"mA", "current"}
                                                          : ChannelUnit{"V", "voltage"};
    for (const std::uint8_t code : kSensorTypeCodes)
        if (word == code)
            return {"°C", "temperature"};
    return {};
}

std::string DiscoveryJson(const MqttNames& names, int station, int channel, ChannelUnit unit,
                          int intervalMs) {
    const std::string id = names.DeviceId(station);
    const std::string ch = "ch" + std::to_string(channel);
    // Rounded up to whole seconds, so never shorter than three intervals: 500 ms gives 2499 / 1000
    // = 2 s, 1000 ms gives 3 s.
    const int expire = (3 * intervalMs + 999) / 1000;
    std::string out = "{\"name\":" + JsonString("CH" + std::to_string(channel));
    out += ",\"unique_id\":" + JsonString(id + "_" + ch);
    out += ",\"object_id\":" + JsonString(id + "_" + ch);
    out += ",\"state_topic\":" + JsonString(names.State(station));
    out += ",\"value_template\":" + JsonString("{{ value_json." + ch + " }}");
    if (unit.unit)
        out += ",\"unit_of_measurement\":" + JsonString(unit.unit);
    if (unit.deviceClass)
        out += ",\"device_class\":" + JsonString(unit.deviceClass);
    out += ",\"state_class\":\"measurement\"";
    out += ",\"expire_after\":" + std::to_string(expire);
    // With mode "all" a sensor is available only while both the process and its station are
    // "online".
    out += ",\"availability\":[{\"topic\":" + JsonString(names.Status()) +
           "},{\"topic\":" + JsonString(names.Availability(station)) + "}]";
    out += ",\"availability_mode\":\"all\"";
    out += ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"";
    // The twelve channels carry the same identifier, which makes Home Assistant group them under
    // one device.
    out += ",\"device\":{\"identifiers\":[" + JsonString(id) +
           "],\"name\":" + JsonString("VELQ " + names.name + " " + std::to_string(station)) +
           ",\"model\":\"VELQ\"}}";
    return out;
}

}  // namespace velq
