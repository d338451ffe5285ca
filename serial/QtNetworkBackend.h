#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "serial/NetworkPorts.h"
#include "serial/PComm.h"

class QTcpSocket;

namespace velq {

// The serial library over TCP, for modules behind a gateway. A port number
// is looked up in the network-port list at its open; the open connects, and
// waits for the connection no longer than the list's connect time-out, or,
// queued, lets the event loop run meanwhile.
// Everything runs on the thread that created it, which must have a Qt event
// loop.
//
// The line settings are the gateway's: they are taken and kept for the port
// object's sake and go nowhere. Reads never wait; writes hand the bytes to
// the socket and never wait either. At most 64 KiB wait unread in the
// program; a gateway that sends more is held up by TCP. A connection the far side closes (or
// that fails) reads what it still holds, then kDeviceGone until sio_close.
class QtNetworkBackend final : public PComm {
  public:
    explicit QtNetworkBackend(const NetworkPorts& ports);
    ~QtNetworkBackend() override;
    QtNetworkBackend(const QtNetworkBackend&) = delete;
    QtNetworkBackend& operator=(const QtNetworkBackend&) = delete;

    // Waits for the connection, no longer than the list's connect time-out.
    int sio_open(int port) override;
    // Connects from the event loop, name lookup included; the connect
    // time-out ends the attempt with kConnectTimeout.
    void sio_open_queued(int port, std::function<void(int result)> done) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) override;
    int sio_write(int port, const std::uint8_t* buf, int len) override;
    int sio_read(int port, std::uint8_t* buf, int len) override;
    // Wakes when bytes come and when the connection ends.
    bool sio_notify(int port, std::function<void()> wake) override;

  private:
    struct Port;
    Port* Find(int port);
    // The socket of a new port, not yet connected.
    std::unique_ptr<Port> NewPort(const NetworkAddress& address);
    // The connection is made: the port reads and wakes from now on.
    static void Connected(Port& p);

    const NetworkPorts& m_list;
    std::map<int, std::unique_ptr<Port>> m_ports;
};

}  // namespace velq
