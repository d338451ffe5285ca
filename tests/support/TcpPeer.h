/*
 * Blocking socket calls wrapped so that a test drives one connection step by step: Connect opens
 * it, Send writes raw bytes, Receive gathers the answer against a deadline. The descriptor is the
 * shared state, with -1 for no connection; Send then returns false and Receive comes back empty.
 * The end of the stream is noticed only while Receive is reading, so Closed tells nothing new
 * until Receive has run again.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velq::test {

// A bare TCP client on the loopback address, for tests that need to send
// exactly the bytes they mean (half frames, garbage) and see exactly what
// comes back. Every wait is bounded.
class TcpPeer {
  public:
    TcpPeer() = default;
    ~TcpPeer() { Close(); }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool Connect(int port, const char* host = "127.0.0.1") {
        Close();
        const bool v6 = std::string(host).find(':') != std::string::npos;
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        // Large and aligned enough for either address family; `len` carries the size of the one
        // filled in.
        sockaddr_storage sa{};
        socklen_t len;
        if (v6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(sa);
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET6, host, &a.sin6_addr);
            len = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(sa);
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET, host, &a.sin_addr);
            len = sizeof a;
        }
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
            Close();
            return false;
        }
        // Without this the kernel may hold a small second write until the first is acknowledged,
        // which would blur the timing of a frame sent in pieces.
        const int on = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return true;
    }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // True only when the kernel took the whole buffer. MSG_NOSIGNAL turns a write to a closed
    // connection into a false result; otherwise SIGPIPE would end the test process.
    bool Send(const std::vector<std::uint8_t>& bytes) {
        return m_fd >= 0 && ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                static_cast<ssize_t>(bytes.size());
    }
    // Reads until `count` bytes came, the peer closed, or timeoutMs passed.
    std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs) {
        std::vector<std::uint8_t> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_fd >= 0 && got.size() < count) {
            // Worked out anew on each pass, so bytes trickling in cannot stretch the total wait
            // beyond timeoutMs.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  until - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                break;
            std::uint8_t buf[512];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // 0 is an orderly close and -1 an error such as a reset; both count as closed, and
            // bytes gathered earlier are still returned.
            if (n <= 0) {
                m_closed = true;
                break;
            }
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // Whether the far side closed (seen by a Receive).
    bool Closed() const { return m_closed; }
    int Fd() const { return m_fd; }

  private:
    int m_fd = -1;
    bool m_closed = false;
};

}  // namespace velq::test
