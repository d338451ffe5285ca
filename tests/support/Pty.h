#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "serial/Bytes.h"

namespace velq::test {

// A pseudo-terminal whose slave side stands in for a serial device; the test
// plays the device on the master side, or holds it and never answers. Only
// the master end is kept: the code under test opens the slave by name.
class Pty {
  public:
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        m_slave = name;
        ::close(slave);  // the code under test opens it by name
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { Hangup(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return m_master >= 0; }
    const std::string& SlavePath() const { return m_slave; }

    void Send(const Bytes& b) {
        if (m_master >= 0 && !b.empty())
            (void)!::write(m_master, b.data(), b.size());
    }
    // Whatever the slave side wrote, waiting up to ms for the first byte and
    // then taking all that follows without a pause.
    Bytes Receive(int ms) {
        Bytes got;
        std::uint8_t buf[4096];
        for (int wait = ms;; wait = 20) {
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, wait) <= 0)
                break;
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    // Throws away what the slave side wrote, so the terminal never fills up.
    void Drain() {
        std::uint8_t buf[1024];
        while (m_master >= 0 && ::read(m_master, buf, sizeof buf) > 0) {
        }
    }
    // The peer goes away: the slave side sees a hang-up.
    void Hangup() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

  private:
    int m_master = -1;
    std::string m_slave;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace velq::test
