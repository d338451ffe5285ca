#pragma once

#include <QCommandLineOption>
#include <QList>
#include <memory>

#include "cli/Command.h"
#include "session/PollSchedule.h"

namespace velq {
class MqttClient;
class MqttPublisher;
}  // namespace velq

namespace velq::cli {

// serve's MQTT options: --mqtt HOST[:PORT], --mqtt-prefix, --name,
// --mqtt-user, --mqtt-password-file (or $VELQ_MQTT_PASSWORD), --mqtt-cafile,
// --no-discovery.
QList<QCommandLineOption> ServeMqttOptions();

// The broker connection and what it publishes, for as long as serve runs.
class ServeMqtt {
  public:
    ~ServeMqtt();
    // Nothing when --mqtt is not given; `exitCode` kExitUsage after saying
    // what is wrong with the options.
    static std::unique_ptr<ServeMqtt> Start(Context& c, const Arguments& a, PollSchedule& poll,
                                            int& exitCode);
    // Leaves "offline" on the process's and the stations' topics and lets go.
    void Stop();

  private:
    ServeMqtt() = default;
    std::unique_ptr<MqttClient> m_client;
    std::unique_ptr<MqttPublisher> m_publisher;
};

}  // namespace velq::cli
