/*
 * Runs libmosquitto's network loop on a worker thread and passes what happens to the Qt thread.
 * Run connects, loops and waits between tries; the library's callbacks set atomic flags and use
 * Post or Say, so note, onConnected and m_lastSaid are used on the Qt thread. Publish hands
 * messages to the library from outside that loop. The order is Configure, Start, Stop, and Stop
 * joins the thread before the destructor frees the library's handle.
 */
#include "serve/MqttClient.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace velq {

namespace {

// The library takes plain function pointers; self is the `this` given to mosquitto_new.
void ConnackCallback(mosquitto*, void* self, int rc) {
    static_cast<MqttClient*>(self)->OnConnack(rc);
}

void DisconnectCallback(mosquitto*, void* self, int rc) {
    static_cast<MqttClient*>(self)->OnDisconnect(rc);
}

// MOSQ_ERR_ERRNO says only that the cause is in errno, so the caller passes the value it kept from
// the failing call.
QString ErrorText(int rc, int savedErrno) {
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(savedErrno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

}  // namespace

MqttClient::MqttClient(MqttConnection connection) : m_c(std::move(connection)) {
    // A static local runs the library's global init once per process, however many clients are
    // made.
    static const int init = mosquitto_lib_init();
    (void)init;
}

MqttClient::~MqttClient() {
    Stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

QString MqttClient::Where() const {
    return QStringLiteral("%1:%2").arg(QString::fromStdString(m_c.host)).arg(m_c.port);
}

bool MqttClient::Configure(QString& failure) {
    // A client id of the library's own: two processes never take each
    // other's session, and a restarted one never gets the old one's will.
    m_mosq = mosquitto_new(nullptr, true, this);
    if (!m_mosq) {
        failure = QStringLiteral("MQTT: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Needed because Publish and Stop call the library from another thread than the one in
    // mosquitto_loop.
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_connect_callback_set(m_mosq, ConnackCallback);
    mosquitto_disconnect_callback_set(m_mosq, DisconnectCallback);
    if (!m_c.user.empty())
        mosquitto_username_pw_set(m_mosq, m_c.user.c_str(),
                                  m_c.password.empty() ? nullptr : m_c.password.c_str());
    if (!m_c.cafile.empty()) {
        const int rc =
            mosquitto_tls_set(m_mosq, m_c.cafile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            failure = QStringLiteral("--mqtt-cafile %1: %2")
                          .arg(QString::fromStdString(m_c.cafile), ErrorText(rc, errno));
            return false;
        }
    }
    // The will travels in the CONNECT packet, so it has to be set before Start. 7 is the length of
    // "offline"; it goes with QoS 1, retained.
    if (!m_c.willTopic.empty())
        mosquitto_will_set(m_mosq, m_c.willTopic.c_str(), 7, "offline", 1, true);
    return true;
}

void MqttClient::Start() {
    if (m_mosq && !m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void MqttClient::Stop(const std::function<void()>& last) {
    if (!m_thread.joinable())
        return;
    if (m_connected && last)
        last();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before mosquitto_disconnect: when the loop ends because of that call, Run must
        // already see it, or it would go on to reconnect. It is never cleared, so a stopped client
        // does not run again.
        m_stopping = true;
    }
    // What is queued goes out before the goodbye; a clean goodbye leaves the
    // will unsent.
    mosquitto_disconnect(m_mosq);
    m_wake.notify_all();
    m_thread.join();
    m_connected = false;
}

// The predicate is checked under the lock, so a Stop just before the wait is not missed and a
// spurious wake-up does not shorten it.
bool MqttClient::Pause(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    return m_stopping;
}

void MqttClient::Run() {
    int retryMs = 1000;
    bool first = true;
    while (true) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
        }
        errno = 0;
        // The address is looked up here, on this thread; the TCP connect goes on in the loop.
        int rc = first ? mosquitto_connect_async(m_mosq, m_c.host.c_str(), m_c.port, 30)
                       : mosquitto_reconnect_async(m_mosq);
        // Stays true until one mosquitto_connect_async is accepted, so a failed first try repeats
        // the full call with host and port instead of a reconnect.
        first = rc != MOSQ_ERR_SUCCESS && first;
        if (rc != MOSQ_ERR_SUCCESS) {
            Say(QCoreApplication::translate("MqttClient", "MQTT 连接失败: %1: %2, %3 s 后重试")
                    .arg(Where(), ErrorText(rc, errno), QString::number(retryMs / 1000)));
        } else {
            std::optional<std::chrono::steady_clock::time_point> closingSince;
            while (true) {
                // Returns after at most about 100 ms without traffic, which bounds how late
                // m_stopping is noticed.
                rc = mosquitto_loop(m_mosq, 100, 1);
                if (rc != MOSQ_ERR_SUCCESS)
                    break;
                // The wait is reset by an accepted login, not by a TCP connect, so a broker that
                // keeps refusing the login is still asked at growing intervals.
                if (m_connected)
                    retryMs = 1000;
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_stopping)
                    continue;
                // The goodbye gets 2 s to go out.
                const auto now = std::chrono::steady_clock::now();
                if (!closingSince)
                    closingSince = now;
                else if (now - *closingSince > std::chrono::seconds(2))
                    break;
            }
            // Kept at once, as the calls below may change errno before ErrorText needs it.
            const int saved = errno;
            m_connected = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopping)
                    return;
            }
            // Both flags are cleared for the next try. A failure is told here only if neither
            // callback has told it: OnConnack reports a refused login, OnDisconnect a lost
            // connection.
            const bool refused = m_refused.exchange(false);
            if (!m_wasConnected.exchange(false) && !refused)
                Say(QCoreApplication::translate("MqttClient", "MQTT 连接失败: %1: %2, %3 s 后重试")
                        .arg(Where(), ErrorText(rc, saved), QString::number(retryMs / 1000)));
        }
        if (Pause(retryMs))
            return;
        // 1000, 2000, 4000, then 8000 cut to 5000.
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
    }
}

void MqttClient::OnConnack(int rc) {
    if (rc != 0) {
        m_refused = true;
        Say(QCoreApplication::translate("MqttClient", "MQTT 登录被拒绝: %1: %2")
                .arg(Where(), QString::fromUtf8(mosquitto_connack_string(rc))));
        return;  // the broker closes; the loop tries again
    }
    m_connected = true;
    m_wasConnected = true;
    Post([this] {
        m_lastSaid.clear();
        if (note)
            note(QCoreApplication::translate("MqttClient", "MQTT 已连接"));
        if (onConnected)
            onConnected();
    });
}

// The exchange lets only a connection that was up be reported as lost; a try that never got
// through is left to Run.
void MqttClient::OnDisconnect(int) {
    const bool was = m_connected.exchange(false);
    if (was) {
        Post([this] {
            m_lastSaid.clear();
            if (note)
                note(QCoreApplication::translate("MqttClient", "MQTT 连接已断开: %1").arg(Where()));
        });
    }
}

// True means the library took the message, not that the broker has it.
bool MqttClient::Publish(const std::string& topic, const std::string& payload, int qos,
                         bool retain) {
    if (!m_connected || !m_mosq)
        return false;
    return mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
}

// Queued even when called on the Qt thread; Qt discards what is still pending when this object is
// destroyed.
void MqttClient::Post(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

// A failing connect is said once, not at each retry.
void MqttClient::Say(const QString& text) {
    // "…: refused, 1 s …" and "…: refused, 2 s …" give the same key, cut at the last ", ", so the
    // second is not shown. Without ", " the index is -1 and left() keeps the whole text.
    // Connecting or losing a connection clears m_lastSaid, so the same failure is told again
    // afterwards.
    Post([this, text] {
        // The retry period changes with each try; the reason is what counts.
        const QString key = text.left(text.lastIndexOf(QLatin1String(", ")));
        if (key == m_lastSaid)
            return;
        m_lastSaid = key;
        if (note)
            note(text);
    });
}

}  // namespace velq
