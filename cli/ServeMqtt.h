#pragma once

#include <QCommandLineOption>
#include <QList>
#include <memory>

#include "cli/Command.h"
#include "serve/MqttMessages.h"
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
    // Checks the options before anything opens. Nothing when --mqtt is not
    // given; `exitCode` kExitUsage after saying what is wrong with them.
    static std::unique_ptr<ServeMqtt> Prepare(Context& c, const Arguments& a, int& exitCode);
    // Publishes the readings of `poll` from now on.
    void Start(PollSchedule& poll);
    // Leaves "offline" on the process's and the stations' topics and lets go.
    void Stop();

  private:
    ServeMqtt() = default;
    Context* m_context = nullptr;
    MqttNames m_names;
    bool m_discovery = true;
    std::unique_ptr<MqttClient> m_client;
    std::unique_ptr<MqttPublisher> m_publisher;
};

}  // namespace velq::cli
