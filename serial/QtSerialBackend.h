#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "serial/PComm.h"
#include "serial/PortMap.h"

class QSerialPort;

namespace velq {

// The serial library over Qt Serial Port, for real devices. Port numbers go
// through the PortMap. Everything runs on the thread that created it, which
// must have a Qt event loop (the UI thread).
//
// Reads never wait: sio_read hands over what Qt has buffered and what the
// device holds at that moment. Writes wait for at most the write time-out.
// A device that goes away while open (an adapter pulled out) is released at
// once; until sio_close its reads and writes return kDeviceGone.
class QtSerialBackend final : public PComm {
  public:
    QtSerialBackend();  // the per-user port-link folder
    explicit QtSerialBackend(PortMap map);
    ~QtSerialBackend() override;
    QtSerialBackend(const QtSerialBackend&) = delete;
    QtSerialBackend& operator=(const QtSerialBackend&) = delete;

    const PortMap& Map() const { return m_map; }
    // Open in the library, whether or not the device is still there.
    bool IsOpen(int port) const;
    // Open, but the device went away and was let go.
    bool IsReleased(int port) const;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baud, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) override;
    int sio_write(int port, const std::uint8_t* buf, int len) override;
    void sio_write_queued(int port, const std::uint8_t* buf, int len, std::uint32_t timeoutMs,
                          std::function<void(int result)> done) override;
    int sio_read(int port, std::uint8_t* buf, int len) override;
    // Wakes on Qt Serial Port's readyRead and on its errors, so that the port
    // object need not poll a silent line.
    bool sio_notify(int port, std::function<void()> wake) override;
    // What Qt still holds and what the terminal's output queue does (TIOCOUTQ).
    int sio_unsent(int port) override;

    // Write time-out of a port that has not been given one.
    static constexpr std::uint32_t kDefaultWriteTimeoutMs = 100;

  private:
    struct Port;
    Port* Find(int port);
    const Port* Find(int port) const;
    // The port if it is open and its device still there; else nullptr.
    Port* Live(int port);
    void Release(Port& p);
    void ReleaseIfLost(Port& p);
    int SetModemLine(Port& p, bool dtr, int state);

    PortMap m_map;
    std::map<int, std::unique_ptr<Port>> m_ports;
};

}  // namespace velq
