#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "serial/Bytes.h"
#include "serial/Clock.h"
#include "serial/Event.h"
#include "serial/PComm.h"
#include "serial/Timer.h"

namespace velq {

// The serial port object: opens one port through the serial library, writes
// frames, and collects what arrives by polling from a timer its owner lends it.
// A burst of received bytes counts as ended after more than ReplyGap ms of
// silence; OnComm then announces it and the owner takes the bytes with GetData.
//
// Over a library that says when bytes come (sio_notify), the timer runs only
// while there is something to wait for: from the first bytes of a burst until
// its end is announced. The polls keep the 50 ms grid of the open, so every
// byte is picked up, and every end announced, at the poll a timer running all
// along would have given. Over any other library the timer runs from the open on.
class cComm {
  public:
    cComm(PComm& library, const Clock& clock);
    ~cComm();
    cComm(const cComm&) = delete;
    cComm& operator=(const cComm&) = delete;

    void InitObject(Timer& oFrmTimer);
    int GetComPortList(std::vector<std::int32_t>& outComPortList);
    // 0 opened, 1 not opened or a setting rejected, 2 a port is already open,
    // 3 the baud rate has no code. OpenFailure says why 1 or 3.
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                          std::int32_t Parity);
    // The same without waiting for a port that takes time to open (a
    // connection to a gateway): done(result) runs once with what OpenComm
    // returns, at once for a refusal or a library that opens at once.
    // Meanwhile Opening() holds, another open returns 2, and CloseComm
    // gives the attempt up without done.
    void OpenCommQueued(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                        std::int32_t Parity, std::function<void(std::int32_t result)> done);
    bool Opening() const { return m_opening; }
    // Closes the port, or gives up an open under way.
    void CloseComm();
    // Whether the library took every byte within the write time-out; waits
    // for it.
    bool SendData(const Bytes& arrData);
    // The same without waiting: done(written) runs once the library has taken
    // every byte or the write time-out has passed (at once over a library
    // that writes at once), with OnSend and a lost device said before it.
    // A close before then ends the write without done.
    void SendDataQueued(const Bytes& arrData, std::function<void(bool written)> done);
    Bytes GetData();
    // The bytes collected so far, left in place.
    Bytes PeekData() const;
    // Takes the collected bytes and ends their burst: no OnComm comes for it.
    // For a reader that knows where its frame ends.
    Bytes TakeBurst();
    // Everything the port has received and not handed over: the collected
    // bytes and what the library still holds, read to the end (at most
    // kDiscardLimit bytes, so a line that never stops cannot hold a send).
    // The burst ends with it: no OnComm comes for these bytes.
    Bytes DiscardInput();
    // While on, a wake from the library reads at once instead of at the next
    // poll; the polls and the end of a burst stay as they are.
    void SetPromptReads(bool on) { m_promptReads = on; }
    std::uint32_t TickCount() const { return m_clock.TickCount(); }
    // When the first of the collected bytes came: the library's wake for
    // them where it tells, else the read that found them.
    std::uint32_t FirstByteTick() const { return m_firstByteTick; }
    std::int32_t DataLen() const { return m_dataLen; }
    bool PortOpen() const { return m_portOpen; }

    // Why the last OpenComm did not open; None after one that did (or after 2).
    enum class OpenFault {
        None,
        NoSuchPort,
        PortBusy,
        NoPermission,
        BadBaudRate,
        BadSetting,
        // A network port: no connection to the gateway.
        ConnectRefused,
        ConnectTimeout,
        HostNotFound,
        NetworkUnreachable,
    };
    OpenFault OpenFailure() const { return m_openFailure; }
    // Ports the last GetComPortList found but was not allowed to open.
    int PermissionRefusals() const { return m_permissionRefusals; }

    Event<>& OnComm() { return m_onComm; }
    Event<const Bytes&>& OnSend() { return m_onSend; }
    // A poll brought bytes (raised before any OnComm of the same poll).
    Event<>& OnReceive() { return m_onReceive; }
    // The library said the open port's device went away, on a read or a
    // write; raised once per open. The port stays open until CloseComm.
    Event<>& OnPortLost() { return m_onPortLost; }
    // The port opened, closed (it was open), or its device went away.
    enum class PortState { Opened, Closed, Lost };
    Event<PortState>& OnPortState() { return m_onPortState; }
    // An open did not open the port, or an open under way was given up.
    Event<>& OnOpenFailed() { return m_onOpenFailed; }
    // Whether the last open that did not open was given up by CloseComm
    // (the caller's own choice) rather than refused or failed.
    bool OpenGivenUp() const { return m_openGivenUp; }

    // Read-only views of the line settings, for tests and diagnostics.
    std::int32_t PortNumber() const { return m_portNumber; }
    // Bytes written that have not left the port yet, where the library can
    // tell (-1 where it cannot, or the port is closed).
    int UnsentBytes() const { return m_portOpen ? m_lib.sio_unsent(m_portNumber) : -1; }
    std::int16_t BaudCode() const { return m_baudCode; }
    std::int16_t ParityCode() const { return m_parityCode; }
    std::int16_t DataBitsCode() const { return m_dataBitsCode; }
    std::int16_t StopBitsCode() const { return m_stopBitsCode; }
    std::int32_t ReplyGap() const { return m_replyGap; }

    static constexpr std::size_t kReadBufSize = 1024;
    static constexpr std::size_t kRecvBufSize = 20480;
    static constexpr std::size_t kDiscardLimit = 65536;

  private:
    // The checks and codes of an open: 0 to go on, else OpenComm's result.
    std::int32_t PrepareOpen(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                             std::int32_t Parity);
    // The rest of an open, once the library has said: OpenComm's result.
    std::int32_t FinishOpen(int result);
    bool ApplyPortSettings();
    void Poll();
    void Wake();
    void WaitIfIdle(int n);
    // Reads what the library holds into the receive buffer; the count read.
    int ReadAvailable();

    static constexpr int kPollInterval = 50;
    void NoteResult(int result);

    PComm& m_lib;
    const Clock& m_clock;
    Timer* oTimer = nullptr;
    Event<>::Id m_tickId = 0;

    std::int32_t m_portNumber = 1;
    std::int16_t m_baudCode = 12;
    std::int16_t m_parityCode = 0;
    std::int16_t m_dataBitsCode = 3;
    std::int16_t m_stopBitsCode = 0;
    std::int16_t m_hwFlowControl = 0;
    std::int16_t m_swFlowControl = 0;
    std::int16_t m_dtrState = 1;
    std::int16_t m_rtsState = 1;
    bool m_portOpen = false;
    bool m_opening = false;
    std::vector<std::uint8_t> m_readBuf;  // kReadBufSize, allocated once
    std::vector<std::uint8_t> m_recvBuf;  // kRecvBufSize, allocated once
    std::int32_t m_dataLen = 0;
    std::uint32_t m_lastRecvTick = 0;
    bool m_recvIdle = true;
    std::int32_t m_replyGap = 100;
    bool m_waits = false;           // the library wakes us when bytes come on the port
    bool m_woken = false;           // a wake came since the last poll began
    std::uint32_t m_gridStart = 0;  // tick count at the open; polls fall 50 ms apart from it
    OpenFault m_openFailure = OpenFault::None;
    bool m_openGivenUp = false;
    int m_settingsResult = 0;  // the failing result of ApplyPortSettings
    int m_permissionRefusals = 0;
    bool m_lost = false;
    bool m_promptReads = false;
    std::uint64_t m_openSerial = 0;  // counts opens: a write finishing after a close is no one's
    bool m_reading = false;          // inside sio_read: a wake from there is the same read
    bool m_wakeUnread = false;       // a wake came that no read has followed yet
    std::uint32_t m_wakeTick = 0;
    std::uint32_t m_firstByteTick = 0;

    Event<> m_onComm;
    Event<const Bytes&> m_onSend;
    Event<> m_onReceive;
    Event<> m_onPortLost;
    Event<PortState> m_onPortState;
    Event<> m_onOpenFailed;
};

}  // namespace velq
