/*
 * Connects serve's readings to an MQTT broker in three stages. Prepare checks the options and
 * builds a configured client, Start ties that client to the poll schedule through a publisher, and
 * Stop takes both down. The client reaches the publisher through a plain pointer in its callback,
 * so the publisher has to live until the client has stopped. Start needs an object that Prepare
 * returned.
 */
#include "cli/ServeMqtt.h"

#include <QFile>
#include <QHostAddress>

#include "cli/Lists.h"
#include "serve/MqttClient.h"
#include "serve/MqttPublisher.h"

namespace velq::cli {

namespace {

const QCommandLineOption kMqtt(QStringLiteral("mqtt"),
                               QStringLiteral("Publish the readings to the MQTT broker at "
                                              "HOST[:PORT] (port default 1883)."),
                               QStringLiteral("HOST[:PORT]"));
const QCommandLineOption kPrefix(QStringLiteral("mqtt-prefix"),
                                 QStringLiteral("First level of the topics (default velq)."),
                                 QStringLiteral("PREFIX"), QStringLiteral("velq"));
const QCommandLineOption kName(QStringLiteral("name"),
                               QStringLiteral("This line's name in the topics (default the port "
                                              "name, made topic-safe)."),
                               QStringLiteral("NAME"));
const QCommandLineOption kUser(QStringLiteral("mqtt-user"),
                               QStringLiteral("Log in to the broker as U; the password comes "
                                              "from --mqtt-password-file or "
                                              "$VELQ_MQTT_PASSWORD."),
                               QStringLiteral("U"));
const QCommandLineOption kPasswordFile(QStringLiteral("mqtt-password-file"),
                                       QStringLiteral("The broker password: the first line of "
                                                      "FILE."),
                                       QStringLiteral("FILE"));
const QCommandLineOption kCaFile(QStringLiteral("mqtt-cafile"),
                                 QStringLiteral("Connect with TLS, checking the broker's "
                                                "certificate against the CA in FILE."),
                                 QStringLiteral("FILE"));
const QCommandLineOption kNoDiscovery(QStringLiteral("no-discovery"),
                                      QStringLiteral("Publish no Home Assistant discovery "
                                                     "configs."));

// "HOST[:PORT]", an IPv6 address in brackets.
bool ParseBroker(const QString& text, std::string& host, int& port) {
    QString h = text, p;
    // "[::1]:1884" gives host "::1" and port text "1884". After the bracket only a colon or the
    // end of the text is accepted.
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        h = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            p = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        // Only a single colon separates a port. An address with more, such as "::1" without
        // brackets, stays whole as the host and gets the default port.
        const int colon = text.indexOf(QLatin1Char(':'));
        h = text.left(colon);
        p = text.mid(colon + 1);
    }
    if (h.isEmpty() || h.contains(QLatin1Char('/')) || h.contains(QLatin1Char(' ')))
        return false;
    port = 1883;
    // Null means no port was written. "host:" leaves the text empty but not null, so it goes
    // through the number check and does not fall back to 1883.
    if (!p.isNull()) {
        const auto n = Integer(p, 1, 65535);
        if (!n)
            return false;
        port = *n;
    }
    host = h.toStdString();
    return true;
}

}  // namespace

QList<QCommandLineOption> ServeMqttOptions() {
    return {kMqtt, kPrefix, kName, kUser, kPasswordFile, kCaFile, kNoDiscovery};
}

ServeMqtt::~ServeMqtt() {
    Stop();
}

// A null result has two meanings, told apart by exitCode: kExitDone when --mqtt was not given,
// otherwise the code of a refusal that has been reported.
std::unique_ptr<ServeMqtt> ServeMqtt::Prepare(Context& c, const Arguments& a, int& exitCode) {
    exitCode = kExitDone;
    if (!a.IsSet(kMqtt)) {
        // These mean nothing without a broker and are refused. The prefix and discovery options
        // are not in the list and pass without effect.
        for (const QCommandLineOption& o : {kUser, kPasswordFile, kCaFile, kName})
            if (a.IsSet(o)) {
                exitCode = Usage(c, QStringLiteral("--%1 needs --mqtt").arg(o.names().first()));
                return nullptr;
            }
        return nullptr;
    }
    MqttConnection conn;
    if (!ParseBroker(a.Value(kMqtt), conn.host, conn.port)) {
        exitCode = Usage(c, QStringLiteral("--mqtt takes HOST[:PORT], such as 127.0.0.1:1883"));
        return nullptr;
    }
    MqttNames names;
    names.prefix = a.Value(kPrefix).toStdString();
    // A level of its own: no wildcard, no separator, nothing empty.
    if (names.prefix.empty() || TopicSafe(names.prefix) != names.prefix) {
        exitCode = Usage(c, QStringLiteral("--mqtt-prefix takes letters, digits, - and _"));
        return nullptr;
    }
    // Unlike the prefix, the name is converted rather than refused, since the port it defaults to
    // may hold characters a topic level cannot. It fails only when nothing is left.
    names.name = TopicSafe((a.IsSet(kName) ? a.Value(kName) : c.line.port).toStdString());
    if (names.name.empty()) {
        exitCode = Usage(c, QStringLiteral("--name needs a letter or a digit"));
        return nullptr;
    }
    conn.user = a.Value(kUser).toStdString();
    // A named file wins over the environment variable. An empty first line gives an empty
    // password; it does not fall back to the variable.
    if (a.IsSet(kPasswordFile)) {
        QFile f(a.Value(kPasswordFile));
        if (!f.open(QIODevice::ReadOnly)) {
            exitCode = Usage(c, QStringLiteral("--mqtt-password-file %1: %2")
                                    .arg(a.Value(kPasswordFile), f.errorString()));
            return nullptr;
        }
        // Reads one line of at most 4096 bytes. Only line ends are cut off, LF or CRLF, so blanks
        // at the end remain part of the password.
        QByteArray first = f.readLine(4096);
        while (first.endsWith('\n') || first.endsWith('\r'))
            first.chop(1);
        conn.password = first.toStdString();
    } else if (const QByteArray env = qgetenv("VELQ_MQTT_PASSWORD"); !env.isEmpty()) {
        conn.password = env.toStdString();
    }
    // Only a password from the file insists on a user. One from the environment without a user
    // passes this check.
    if (!conn.password.empty() && conn.user.empty() && a.IsSet(kPasswordFile)) {
        exitCode = Usage(c, QStringLiteral("--mqtt-password-file needs --mqtt-user"));
        return nullptr;
    }
    conn.cafile = a.Value(kCaFile).toStdString();
    // The broker publishes the will by itself when the connection is lost. It is part of what the
    // client is built from, so it must be set before the client is made.
    conn.willTopic = names.Status();

    std::unique_ptr<ServeMqtt> m(new ServeMqtt);
    // Only the address is kept, and the client's notes go through it later, so the context must
    // outlive this object.
    m->m_context = &c;
    m->m_names = names;
    m->m_discovery = !a.IsSet(kNoDiscovery);
    m->m_client = std::make_unique<MqttClient>(conn);
    QString failure;
    // On failure the object is destroyed here, and its destructor runs Stop on a client that was
    // never started and has no publisher.
    if (!m->m_client->Configure(failure)) {
        exitCode = Usage(c, failure);
        return nullptr;
    }
    c.Note(QStringLiteral("MQTT: %1:%2, %3/%4")
               .arg(QString::fromStdString(conn.host), QString::number(conn.port),
                    QString::fromStdString(names.prefix), QString::fromStdString(names.name)));
    return m;
}

void ServeMqtt::Start(PollSchedule& poll) {
    m_publisher = std::make_unique<MqttPublisher>(poll, *m_client, m_names, m_discovery);
    MqttPublisher* publisher = m_publisher.get();
    Context* c = m_context;
    // Both callbacks are in place before the client starts, so the first connection already
    // reaches the publisher. They capture plain pointers, not this.
    m_client->onConnected = [publisher] { publisher->Connected(); };
    m_client->note = [c](const QString& text) { c->Note(text); };
    m_client->Start();
}

// May be called more than once: the client is gone after the first call, so the destructor's call
// then returns at once.
void ServeMqtt::Stop() {
    if (!m_client)
        return;
    MqttPublisher* publisher = m_publisher.get();
    // The publisher gets its closing call while the client still exists. It is null when Start
    // never ran, hence the check.
    m_client->Stop([publisher] {
        if (publisher)
            publisher->Closing();
    });
    // The publisher was built on the client, so it goes first.
    m_publisher.reset();
    m_client.reset();
}

}  // namespace velq::cli
