#pragma once

#include <cstdint>
#include <functional>

namespace velq {

// The serial library layer: the calls the port object makes, with the results
// it relies on. Ports are numbered 1..100 (see PortMap). Two backends: the real
// one over Qt Serial Port and a scripted one for tests.
//
// Results: 0 means success for open/ioctl/flowctrl/DTR/RTS; sio_read returns
// at once with the count of bytes copied (0 when nothing arrived or the port
// is not open, kDeviceGone once the device has gone away); sio_write returns
// the count written within the write time-out (negative when the port is not
// open or its device has gone); sio_getbaud returns bits per second (0 when
// the port is not open).
class PComm {
  public:
    // Baud codes are the row indexes of the baud table (Global.h).
    // Line-mode codes, ORed together for sio_ioctl.
    static constexpr int kParityNone = 0x00;
    static constexpr int kParityOdd = 0x08;
    static constexpr int kParityEven = 0x18;
    static constexpr int kParityMark = 0x28;
    static constexpr int kParitySpace = 0x38;
    static constexpr int kDataBits5 = 0x00;
    static constexpr int kDataBits6 = 0x01;
    static constexpr int kDataBits7 = 0x02;
    static constexpr int kDataBits8 = 0x03;
    static constexpr int kStopBits1 = 0x00;
    static constexpr int kStopBits2 = 0x04;
    // Flow-control mode bits for sio_flowctrl.
    static constexpr int kFlowCtsRts = 0x03;
    static constexpr int kFlowXonXoff = 0x0C;

    // Failure results of the backends. The port object tells 0 from anything
    // else, and names the failure of an open to its owner.
    static constexpr int kNoSuchPort = -1;   // the number names no device
    static constexpr int kPortBusy = -2;     // held by us or locked by another program
    static constexpr int kBadArgument = -3;  // a code the device cannot take
    static constexpr int kNotOpen = -4;
    static constexpr int kDeviceError = -5;   // the device refused the request
    static constexpr int kNoPermission = -6;  // the user may not open the device
    static constexpr int kBadBaud = -7;       // sio_ioctl: the device has no such rate
    static constexpr int kDeviceGone = -8;    // read or write: the device went away
    // Network ports: why the connection was not made.
    static constexpr int kConnectRefused = -9;
    static constexpr int kConnectTimeout = -10;
    static constexpr int kHostNotFound = -11;
    static constexpr int kNetworkUnreachable = -12;

    virtual ~PComm() = default;

    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    virtual int sio_ioctl(int port, int baud, int mode) = 0;
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int mode) = 0;
    virtual int sio_RTS(int port, int mode) = 0;
    virtual long sio_getbaud(int port) = 0;
    virtual int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) = 0;
    virtual int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) = 0;
    virtual int sio_write(int port, const std::uint8_t* buf, int len) = 0;
    virtual int sio_read(int port, std::uint8_t* buf, int len) = 0;

    // Writing without waiting: the bytes go to the device and done(result)
    // runs once, with what sio_write would return for a time-out of
    // timeoutMs. A backend that writes at once calls done before returning;
    // one that writes as the device takes the bytes calls it later, from its
    // thread's event loop, and never after sio_close.
    virtual void sio_write_queued(int port, const std::uint8_t* buf, int len,
                                  std::uint32_t timeoutMs, std::function<void(int result)> done) {
        (void)timeoutMs;
        done(sio_write(port, buf, len));
    }
    // Opening without waiting: done(result) runs once, with what sio_open
    // would return. A backend that opens at once calls done before returning;
    // one that must wait (a connection to a gateway, its name looked up
    // first) calls it later, from its thread's event loop. Until then the
    // port counts as open for sio_open (kPortBusy), and sio_close gives up
    // the attempt: done never runs after it.
    virtual void sio_open_queued(int port, std::function<void(int result)> done) {
        done(sio_open(port));
    }
    // Waiting instead of polling: a backend that can tell when bytes come on
    // an open port keeps wake and calls it, on the thread it runs on, each
    // time bytes may have come or the device reported a fault, and returns
    // true. The call may come from inside sio_read. sio_close drops wake. A
    // backend that cannot tell returns false; its ports are polled all along.
    virtual bool sio_notify(int port, std::function<void()> wake) {
        (void)port;
        (void)wake;
        return false;
    }
    // Bytes written to an open port that have not left it yet, as the system
    // counts them (a pseudo-terminal holds none back; a UART its queue); -1
    // when the backend cannot tell, as over a network.
    virtual int sio_unsent(int port) {
        (void)port;
        return -1;
    }
};

}  // namespace velq
