#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "session/PollSchedule.h"

class QTcpServer;
class QTcpSocket;

namespace velq {

// serve's Modbus TCP side: clients' requests are answered from the readings
// where they can be, and otherwise put onto the line between the polls and
// answered with the module's own reply, under the client's transaction id
// and unit id. A header that cannot start a frame closes the connection; so
// does a client silent for the idle time, or one that leaves more than
// kMaxUnsent bytes of replies unread.
class ModbusTcpServer : public QObject {
  public:
    static constexpr int kMaxClients = 256;
    static constexpr qint64 kMaxUnsent = 1 << 20;

    ModbusTcpServer(PollSchedule& poll, std::function<std::uint32_t()> now, bool allowWrites,
                    int idleMs = 60000);
    ~ModbusTcpServer() override;

    // False when the address cannot be bound (in use, say); Error() says why.
    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const;
    QString Error() const;
    int Clients() const { return static_cast<int>(m_clients.size()); }
    // Every client is closed.
    void Close();

  private:
    struct Client;
    void Accept();
    void Read(const std::shared_ptr<Client>& c);
    void Answer(const std::shared_ptr<Client>& c, std::uint16_t transaction, const Bytes& body);
    void Drop(const std::shared_ptr<Client>& c);

    PollSchedule& m_poll;
    std::function<std::uint32_t()> m_now;
    bool m_allowWrites;
    int m_idleMs;
    QTcpServer* m_server;
    std::set<std::shared_ptr<Client>> m_clients;
};

}  // namespace velq
