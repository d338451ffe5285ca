/*
 * Turns each client's byte stream into whole Modbus TCP frames and answers them, at once from the
 * readings or later with a forwarded reply. Accept sets up a client and its callbacks, Read cuts
 * frames and has DecideServe choose, Answer writes, and Drop is the one way out of m_clients. That
 * set owns the clients; callbacks hold weak pointers, so a reply that comes after a drop finds no
 * client and is discarded.
 */
#include "serve/ModbusTcpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "modbus/MbapFrame.h"
#include "serve/ServeAnswer.h"

namespace velq {

struct ModbusTcpServer::Client {
    QTcpSocket* socket = nullptr;
    QTimer* idle = nullptr;
    Bytes buffer;
    bool closed = false;
};

ModbusTcpServer::ModbusTcpServer(PollSchedule& poll, std::function<std::uint32_t()> now,
                                 bool allowWrites, int idleMs)
    : m_poll(poll),
      m_now(std::move(now)),
      m_allowWrites(allowWrites),
      m_idleMs(idleMs),
      m_server(new QTcpServer(this)) {
    // Many clients may connect at once; the system's default backlog may be small.
    m_server->setListenBacklogSize(128);
    m_server->setMaxPendingConnections(kMaxClients);
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
}

ModbusTcpServer::~ModbusTcpServer() {
    // Clients go while m_clients still exists; the child sockets would otherwise outlive it, being
    // deleted by the QObject base.
    Close();
}

bool ModbusTcpServer::Listen(const QHostAddress& address, quint16 port) {
    return m_server->listen(address, port);
}

// After Listen with port 0 this tells which port the system chose.
quint16 ModbusTcpServer::Port() const {
    return m_server->serverPort();
}

QString ModbusTcpServer::Error() const {
    return m_server->errorString();
}

void ModbusTcpServer::Close() {
    m_server->close();
    // Walks a copy, since Drop erases from m_clients.
    const auto clients = m_clients;
    for (const auto& c : clients)
        Drop(c);
}

void ModbusTcpServer::Accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_clients.size() >= static_cast<std::size_t>(kMaxClients)) {
            // With 256 clients held, the next is taken from the queue and reset instead of being
            // left waiting.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto c = std::make_shared<Client>();
        c->socket = socket;
        // The socket moves from the QTcpServer to this object, and the timer below is the socket's
        // child, so deleting the socket deletes both.
        socket->setParent(this);
        c->idle = new QTimer(socket);
        c->idle->setSingleShot(true);
        c->idle->start(m_idleMs);
        m_clients.insert(c);
        const std::weak_ptr<Client> weak = c;
        QObject::connect(c->idle, &QTimer::timeout, this, [this, weak] {
            if (auto c = weak.lock())
                Drop(c);
        });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock())
                Read(c);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            if (auto c = weak.lock())
                Drop(c);
        });
        // Bytes that came before readyRead was connected raise no new signal, so they are fetched
        // here.
        Read(c);
    }
}

void ModbusTcpServer::Read(const std::shared_ptr<Client>& c) {
    if (c->closed)
        return;
    const QByteArray in = c->socket->readAll();
    if (in.isEmpty())
        return;
    // Incoming bytes alone restart the idle time, even part of a frame; replies sent do not.
    c->idle->start(m_idleMs);
    c->buffer.insert(c->buffer.end(), in.begin(), in.end());
    while (!c->closed) {
        const MbapCut cut = CutMbapFrame(c->buffer);
        if (cut.bad) {
            Drop(c);
            return;
        }
        // An unfinished frame stays buffered: with 8 bytes of a 12-byte frame, the next readyRead
        // continues from there.
        if (cut.length == 0 || c->buffer.size() < cut.length)
            return;
        const Bytes frame(c->buffer.begin(),
                          c->buffer.begin() + static_cast<std::ptrdiff_t>(cut.length));
        c->buffer.erase(c->buffer.begin(),
                        c->buffer.begin() + static_cast<std::ptrdiff_t>(cut.length));
        const std::uint16_t transaction = ReadMbapHeader(frame)->transaction;
        // The MBAP header's last byte is the unit id, so the body starts there, one byte before
        // the header's end.
        const Bytes body(frame.begin() + static_cast<std::ptrdiff_t>(kMbapHeaderSize - 1),
                         frame.end());
        const ServeDecision d = DecideServe(body, m_poll, m_now(), m_allowWrites);
        if (d.kind == ServeDecision::Kind::Reply) {
            Answer(c, transaction, d.body);
            continue;
        }
        const std::weak_ptr<Client> weak = c;
        // The loop does not wait for this reply, so a later request may be answered first; the
        // captured transaction id lets the client match them.
        const bool queued =
            m_poll.Forward(d.request, [this, weak, transaction, body](const Outcome& o) {
                if (auto c = weak.lock())
                    Answer(c, transaction, ForwardedReplyBody(body, o));
            });
        if (!queued)
            Answer(c, transaction, ExceptionBody(body, kServerBusy));
    }
}

void ModbusTcpServer::Answer(const std::shared_ptr<Client>& c, std::uint16_t transaction,
                             const Bytes& body) {
    if (c->closed)
        return;
    const Bytes frame = MbapFrame(transaction, body);
    c->socket->write(reinterpret_cast<const char*>(frame.data()),
                     static_cast<qint64>(frame.size()));
    // A client that sends without reading its answers is not kept at our cost.
    if (c->socket->bytesToWrite() > kMaxUnsent)
        Drop(c);
}

void ModbusTcpServer::Drop(const std::shared_ptr<Client>& client) {
    const std::shared_ptr<Client> c = client;  // the set may hold the last reference
    if (c->closed)
        return;
    c->closed = true;
    m_clients.erase(c);
    c->idle->stop();
    // Disconnected before abort(), whose signal would call Drop again. deleteLater, because Drop
    // can run inside one of this socket's own signals.
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
}

}  // namespace velq
