#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QHttpServer;

namespace velq {

// GET /metrics over HTTP, the page made by `page` at each scrape.
class MetricsServer {
  public:
    explicit MetricsServer(std::function<std::string()> page);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // The port bound, 0 when the address cannot be bound.
    quint16 Listen(const QHostAddress& address, quint16 port);

  private:
    std::unique_ptr<QHttpServer> m_server;
};

}  // namespace velq
