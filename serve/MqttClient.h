#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "serve/MqttPublisher.h"

struct mosquitto;

namespace velq {

struct MqttConnection {
    std::string host;
    int port = 1883;
    std::string user;       // empty: no login
    std::string password;   // with user only; never shown
    std::string cafile;     // set: TLS, the broker's certificate checked against it
    std::string willTopic;  // "offline" is left there, retained, when the process dies
};

// A connection to an MQTT broker (libmosquitto) that keeps itself up: its own
// thread connects, runs the network loop and, after a failure or a lost
// connection, tries again after 1, 2, 4 s and then every 5 s. What happens is
// posted to the Qt thread that made it: onConnected, and a line for stderr
// for each change (connected, lost, a connect that fails and why). The Qt
// event loop never waits on the network.
class MqttClient : public QObject, public MqttSink {
  public:
    static constexpr int kLongestRetryMs = 5000;

    explicit MqttClient(MqttConnection connection);
    ~MqttClient() override;

    // False with `failure` set for settings the library refuses (a CA file it
    // cannot read).
    bool Configure(QString& failure);
    // Starts connecting (after Configure).
    void Start();
    // Says goodbye (`last` first, while still connected) and ends the thread
    // within about 2 s.
    void Stop(const std::function<void()>& last = {});

    bool Publish(const std::string& topic, const std::string& payload, int qos,
                 bool retain) override;
    bool Connected() const override { return m_connected; }

    std::function<void()> onConnected;
    std::function<void(const QString&)> note;

    // Callbacks of libmosquitto, on its thread.
    void OnConnack(int rc);
    void OnDisconnect(int rc);

  private:
    void Run();
    void Post(std::function<void()> f);
    void Say(const QString& text);
    QString Where() const;
    // Waits up to ms for Stop; true when stopping.
    bool Pause(int ms);

    MqttConnection m_c;
    mosquitto* m_mosq = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;  // under m_mutex
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_wasConnected{false};
    std::atomic<bool> m_refused{false};  // the broker said no to the login
    QString m_lastSaid;                  // Qt thread: the last line, so a retry says nothing new
};

}  // namespace velq
