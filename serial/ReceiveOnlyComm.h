#pragma once

#include <cstdint>
#include <functional>

#include "serial/PComm.h"

namespace velq {

// The serial library with its writes cut off, for listening on a line that
// another master owns: every write is refused before it reaches the device,
// whoever asks for it, and counted. Everything else goes to the library below.
class ReceiveOnlyComm final : public PComm {
  public:
    explicit ReceiveOnlyComm(PComm& below) : m_below(below) {}

    // The writes asked for and refused.
    int RefusedWrites() const { return m_refused; }

    int sio_open(int port) override { return m_below.sio_open(port); }
    int sio_close(int port) override { return m_below.sio_close(port); }
    int sio_ioctl(int port, int baud, int mode) override {
        return m_below.sio_ioctl(port, baud, mode);
    }
    int sio_flowctrl(int port, int mode) override { return m_below.sio_flowctrl(port, mode); }
    int sio_DTR(int port, int mode) override { return m_below.sio_DTR(port, mode); }
    int sio_RTS(int port, int mode) override { return m_below.sio_RTS(port, mode); }
    long sio_getbaud(int port) override { return m_below.sio_getbaud(port); }
    int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) override {
        return m_below.sio_GetWriteTimeouts(port, totalTimeouts);
    }
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) override {
        return m_below.sio_SetWriteTimeouts(port, totalTimeouts);
    }
    int sio_write(int, const std::uint8_t*, int) override {
        ++m_refused;
        return kDeviceError;
    }
    void sio_write_queued(int, const std::uint8_t*, int, std::uint32_t,
                          std::function<void(int result)> done) override {
        ++m_refused;
        done(kDeviceError);
    }
    int sio_read(int port, std::uint8_t* buf, int len) override {
        return m_below.sio_read(port, buf, len);
    }
    bool sio_notify(int port, std::function<void()> wake) override {
        return m_below.sio_notify(port, std::move(wake));
    }
    int sio_unsent(int port) override { return m_below.sio_unsent(port); }

  private:
    PComm& m_below;
    int m_refused = 0;
};

}  // namespace velq
