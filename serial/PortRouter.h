/*
 * Passes the calls of the PComm interface on to one of two backends, chosen afresh each time from
 * the port number, and hands back the result unchanged. The number itself goes through as it is,
 * so the network backend sees 101 and up. The router holds nothing but references to the two
 * backends, so both must outlive it.
 */
#pragma once

#include "serial/NetworkPorts.h"
#include "serial/PComm.h"

namespace velq {

// One serial library over two backends: COM1..COM100 go to the serial one,
// the numbers of network ports (101 on) to the network one. The port object
// above sees a single library, and its cycle does not change.
class PortRouter final : public PComm {
  public:
    PortRouter(PComm& serial, PComm& network) : m_serial(serial), m_network(network) {}

    int sio_open(int port) override { return For(port).sio_open(port); }
    // Overridden although PComm has a default: that default would call the waiting sio_open and
    // report before returning, even for a backend that can open in the background.
    void sio_open_queued(int port, std::function<void(int result)> done) override {
        For(port).sio_open_queued(port, std::move(done));
    }
    int sio_close(int port) override { return For(port).sio_close(port); }
    int sio_ioctl(int port, int baud, int mode) override {
        return For(port).sio_ioctl(port, baud, mode);
    }
    int sio_flowctrl(int port, int mode) override { return For(port).sio_flowctrl(port, mode); }
    int sio_DTR(int port, int mode) override { return For(port).sio_DTR(port, mode); }
    int sio_RTS(int port, int mode) override { return For(port).sio_RTS(port, mode); }
    long sio_getbaud(int port) override { return For(port).sio_getbaud(port); }
    int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) override {
        return For(port).sio_GetWriteTimeouts(port, totalTimeouts);
    }
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) override {
        return For(port).sio_SetWriteTimeouts(port, totalTimeouts);
    }
    int sio_write(int port, const std::uint8_t* buf, int len) override {
        return For(port).sio_write(port, buf, len);
    }
    void sio_write_queued(int port, const std::uint8_t* buf, int len, std::uint32_t timeoutMs,
                          std::function<void(int result)> done) override {
        For(port).sio_write_queued(port, buf, len, timeoutMs, std::move(done));
    }
    int sio_read(int port, std::uint8_t* buf, int len) override {
        return For(port).sio_read(port, buf, len);
    }
    // Without this override and the next, the PComm defaults would answer -1 and false, and a
    // backend's own count or wake-ups would never be used.
    int sio_unsent(int port) override { return For(port).sio_unsent(port); }
    bool sio_notify(int port, std::function<void()> wake) override {
        return For(port).sio_notify(port, std::move(wake));
    }

  private:
    // Anything below 101 goes to the serial backend, 0 and negative numbers included; the range is
    // not checked here.
    PComm& For(int port) { return NetworkPorts::IsNetworkPort(port) ? m_network : m_serial; }

    PComm& m_serial;
    PComm& m_network;
};

}  // namespace velq
