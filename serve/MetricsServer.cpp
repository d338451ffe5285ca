/*
 * Answers GET /metrics with the text of a caller's function, run anew for each request, so
 * whatever that function uses has to outlive this server.
 */
#include "serve/MetricsServer.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace velq {

MetricsServer::MetricsServer(std::function<std::string()> page)
    : m_server(std::make_unique<QHttpServer>()) {
    m_server->route("/metrics", QHttpServerRequest::Method::Get,
                    [page = std::move(page)](const QHttpServerRequest&) {
                        return QHttpServerResponse(
                            QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                            QByteArray::fromStdString(page()));
                    });
}

// Defined here, where QHttpServer is a complete type, as unique_ptr needs to delete it.
MetricsServer::~MetricsServer() = default;

quint16 MetricsServer::Listen(const QHostAddress& address, quint16 port) {
    return m_server->listen(address, port);
}

}  // namespace velq
