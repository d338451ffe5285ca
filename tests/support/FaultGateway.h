#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace velq::test {

// A gateway that misbehaves on purpose, on 127.0.0.1 with a port of its own,
// on a thread of its own so that it also serves a child process or a window
// whose event loop the test runs. Each connection is served in turn: every
// request (the bytes that come before 20 ms of quiet) gets what the
// behaviour makes of it, sent in segments `segmentBytes` long and
// `segmentGapMs` apart. It stops, and closes everything, when it goes.
class FaultGateway {
  public:
    using Bytes = std::vector<std::uint8_t>;
    struct Behaviour {
        // The reply to a request; empty: no answer.
        std::function<Bytes(const Bytes& request)> reply;
        bool closeOnAccept = false;    // let go of each connection at once
        std::size_t segmentBytes = 0;  // 0: the whole reply in one write
        int segmentGapMs = 0;
    };

    explicit FaultGateway(Behaviour behaviour) : m_behaviour(std::move(behaviour)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            ::listen(m_listen, 8) == 0) {
            socklen_t len = sizeof sa;
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
            m_port = ntohs(sa.sin_port);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~FaultGateway() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    FaultGateway(const FaultGateway&) = delete;
    FaultGateway& operator=(const FaultGateway&) = delete;

    int Port() const { return m_port; }
    int Requests() const { return m_requests; }
    int Connections() const { return m_connections; }

  private:
    bool Wait(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void Serve() {
        while (!m_stop) {
            if (!Wait(m_listen, 20))
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_connections;
            if (!m_behaviour.closeOnAccept)
                ServeClient(fd);
            ::close(fd);
        }
    }
    void ServeClient(int fd) {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Bytes request;
        while (!m_stop) {
            if (Wait(fd, 20)) {
                std::uint8_t buf[512];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                request.insert(request.end(), buf, buf + n);
                continue;
            }
            if (request.empty())
                continue;
            ++m_requests;
            const Bytes reply = m_behaviour.reply ? m_behaviour.reply(request) : Bytes{};
            request.clear();
            const std::size_t step =
                m_behaviour.segmentBytes ? m_behaviour.segmentBytes : reply.size();
            for (std::size_t at = 0; at < reply.size() && !m_stop; at += step) {
                if (at > 0 && m_behaviour.segmentGapMs > 0)
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(m_behaviour.segmentGapMs));
                const std::size_t n = std::min(step, reply.size() - at);
                if (::send(fd, reply.data() + at, n, MSG_NOSIGNAL) < 0)
                    return;
            }
        }
    }

    Behaviour m_behaviour;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

}  // namespace velq::test
