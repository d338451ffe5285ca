#pragma once

#include <map>
#include <string>
#include <vector>

#include "serve/MqttMessages.h"
#include "session/PollSchedule.h"

namespace velq {

// Where messages go: the broker connection, or a test's list.
class MqttSink {
  public:
    virtual ~MqttSink() = default;
    // False when it is not connected: the message is not sent, nor kept.
    virtual bool Publish(const std::string& topic, const std::string& payload, int qos,
                         bool retain) = 0;
    virtual bool Connected() const = 0;
};

// The readings of a poll schedule over MQTT:
// - after every answered reading the station's JSON state (QoS 1, not
//   retained); nothing for a failed one, so a silent station's last value
//   never looks live;
// - its availability, retained: "online" while it answers, "offline" once it
//   is backed off or the line went away;
// - with discovery on, after its first answered reading, twelve retained
//   Home Assistant sensor configs with the unit of each channel's input type,
//   read once from the module (registers 0x00C8 + ch) between the polls.
// Connected() is called on each (re)connection: what is retained is sent again.
class MqttPublisher {
  public:
    MqttPublisher(PollSchedule& poll, MqttSink& sink, MqttNames names, bool discovery);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void Connected();
    // The process is stopping: every station's availability "offline".
    void Closing();

  private:
    struct Station {
        std::string availability;  // as last sent; empty: nothing yet
        std::optional<std::array<ChannelUnit, 12>> units;
        bool asking = false;  // the type read is on its way
        bool discovered = false;
    };
    void OnRead(const PolledStation& s);
    void OnState(const PolledStation& s);
    void SetAvailability(int station, const std::string& value);
    void AskTypes(int station);
    void Discover(int station);

    PollSchedule& m_poll;
    MqttSink& m_sink;
    MqttNames m_names;
    bool m_discovery;
    std::map<int, Station> m_stations;
    Event<const PolledStation&>::Id m_readId = 0;
    Event<const PolledStation&, PolledStation::State>::Id m_stateId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velq
