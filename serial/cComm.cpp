/*
 * Moves bytes between one serial port and its listeners. An open turns the line settings into
 * library codes, opens the port, applies the settings and gets the timer going; each tick runs
 * Poll, which reads into m_recvBuf and announces a burst once the line has been silent long
 * enough. Where the library can wake this object, the timer rests while the line is quiet and Wake
 * starts it again. m_openSerial ties a queued open or write to the attempt it belongs to, so a
 * completion from before a close is ignored. An open starts only a timer already lent through
 * InitObject.
 */
#include "serial/cComm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "serial/Global.h"

namespace velq {

cComm::cComm(PComm& library, const Clock& clock) : m_lib(library), m_clock(clock) {
    InitSerialTables();
    m_replyGap = 100;
    // Both buffers are allocated here, once, so that a poll never allocates.
    m_readBuf.assign(kReadBufSize, 0);
    m_recvBuf.assign(kRecvBufSize, 0);
    m_portNumber = 1;
    m_baudCode = 12;
    m_parityCode = 0;
    m_dataBitsCode = 3;
    m_stopBitsCode = 0;
    m_hwFlowControl = 0;
    m_swFlowControl = 0;
    m_dtrState = 1;
    m_rtsState = 1;
    m_recvIdle = true;
}

cComm::~cComm() {
    if (oTimer) {
        oTimer->SetEnabled(false);
        // The timer belongs to the owner and may live on; a listener left attached would call Poll
        // on a destroyed object.
        oTimer->Ticked().Detach(m_tickId);
        oTimer = nullptr;
    }
    CloseComm();
}

void cComm::InitObject(Timer& oFrmTimer) {
    // A second call moves the polling to the new timer, so the old one must stop calling Poll.
    if (oTimer)
        oTimer->Ticked().Detach(m_tickId);
    oFrmTimer.SetEnabled(false);
    oFrmTimer.SetInterval(kPollInterval);
    oTimer = &oFrmTimer;
    m_tickId = oTimer->Ticked().Attach([this] { Poll(); });
}

int cComm::GetComPortList(std::vector<std::int32_t>& outComPortList) {
    outComPortList.assign(100, 0);
    int count = 0;
    m_permissionRefusals = 0;
    for (int p = 1; p <= 100; ++p) {
        // A port counts as present only if it opens. With ports 3 and 7 the list becomes 3, 7 and
        // 98 zeros, and the result is 2.
        const int result = m_lib.sio_open(p);
        if (result == 0)
            outComPortList[count++] = p;
        else if (result == PComm::kNoPermission)
            ++m_permissionRefusals;
        m_lib.sio_close(p);
    }
    return count;
}

std::int32_t cComm::PrepareOpen(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                                std::int32_t Parity) {
    // Tested before anything is stored, so the settings of the port in use stay as they are.
    if (m_portOpen || m_opening) {
        m_openFailure = OpenFault::None;
        return 2;
    }
    m_portNumber = ComPort;
    m_baudCode = GetBaudCode(Baudrate);
    if (StopBit == 0)
        m_stopBitsCode = PComm::kStopBits1;
    else if (StopBit == 1)
        m_stopBitsCode = PComm::kStopBits2;
    if (Parity == 0)
        m_parityCode = PComm::kParityNone;
    else if (Parity == 1)
        m_parityCode = PComm::kParityOdd;
    else if (Parity == 2)
        m_parityCode = PComm::kParityEven;
    if (m_baudCode == -1) {
        m_openFailure = OpenFault::BadBaudRate;
        return 3;
    }
    if (oTimer)
        oTimer->SetEnabled(false);
    return 0;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                             std::int32_t Parity) {
    if (const std::int32_t refused = PrepareOpen(ComPort, Baudrate, StopBit, Parity))
        return refused;
    return FinishOpen(m_lib.sio_open(m_portNumber));
}

void cComm::OpenCommQueued(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                           std::int32_t Parity, std::function<void(std::int32_t result)> done) {
    if (const std::int32_t refused = PrepareOpen(ComPort, Baudrate, StopBit, Parity))
        return done(refused);
    m_opening = true;
    // Numbered before the library call, because the completion may run inside it. CloseComm raises
    // the number too, so an abandoned attempt no longer matches.
    const std::uint64_t attempt = ++m_openSerial;
    m_lib.sio_open_queued(m_portNumber, [this, attempt, done = std::move(done)](int result) {
        // Given up by a close meanwhile.
        if (attempt != m_openSerial || !m_opening)
            return;
        // Cleared before FinishOpen raises its events; otherwise a listener that tries another
        // open would get 2.
        m_opening = false;
        const std::int32_t opened = FinishOpen(result);
        if (done)
            done(opened);
    });
}

std::int32_t cComm::FinishOpen(int result) {
    if (result != 0) {
        m_lib.sio_close(m_portNumber);
        switch (result) {
            case PComm::kNoSuchPort:
                m_openFailure = OpenFault::NoSuchPort;
                break;
            case PComm::kPortBusy:
                m_openFailure = OpenFault::PortBusy;
                break;
            case PComm::kNoPermission:
                m_openFailure = OpenFault::NoPermission;
                break;
            case PComm::kConnectRefused:
                m_openFailure = OpenFault::ConnectRefused;
                break;
            case PComm::kConnectTimeout:
                m_openFailure = OpenFault::ConnectTimeout;
                break;
            case PComm::kHostNotFound:
                m_openFailure = OpenFault::HostNotFound;
                break;
            case PComm::kNetworkUnreachable:
                m_openFailure = OpenFault::NetworkUnreachable;
                break;
            default:
                m_openFailure = OpenFault::BadSetting;
                break;
        }
        // The reason and this flag are set before the event, so a listener can read both from
        // inside it.
        m_openGivenUp = false;
        m_onOpenFailed.Raise();
        return 1;
    }
    // The port is already open at the library here, so rejected settings have to close it again.
    if (!ApplyPortSettings()) {
        m_lib.sio_close(m_portNumber);
        m_openFailure =
            m_settingsResult == PComm::kBadBaud ? OpenFault::BadBaudRate : OpenFault::BadSetting;
        m_openGivenUp = false;
        m_onOpenFailed.Raise();
        return 1;
    }
    m_openFailure = OpenFault::None;
    m_lost = false;
    // The open state and the grid start are set before sio_notify, since Wake relies on both.
    m_portOpen = true;
    m_gridStart = m_clock.TickCount();
    m_waits = m_lib.sio_notify(m_portNumber, [this] { Wake(); });
    if (oTimer) {
        oTimer->SetInterval(kPollInterval);
        // A burst from before a close still waits for its end.
        oTimer->SetEnabled(!m_waits || !m_recvIdle);
    }
    m_onPortState.Raise(PortState::Opened);
    return 0;
}

bool cComm::ApplyPortSettings() {
    const int mode = m_parityCode | m_dataBitsCode | m_stopBitsCode;
    // Each step leaves its result in m_settingsResult, from which FinishOpen tells a bad baud rate
    // from another bad setting.
    m_settingsResult = m_lib.sio_ioctl(m_portNumber, m_baudCode, mode);
    if (m_settingsResult != 0)
        return false;
    int flow = 0;
    if (m_hwFlowControl == 1)
        flow |= PComm::kFlowCtsRts;
    if (m_swFlowControl == 1)
        flow |= PComm::kFlowXonXoff;
    m_settingsResult = m_lib.sio_flowctrl(m_portNumber, flow);
    if (m_settingsResult != 0)
        return false;
    m_settingsResult = m_lib.sio_DTR(m_portNumber, m_dtrState);
    if (m_settingsResult != 0)
        return false;
    // With hardware flow control on, RTS belongs to the handshake and is not set by hand.
    if (m_hwFlowControl == 0) {
        m_settingsResult = m_lib.sio_RTS(m_portNumber, m_rtsState);
        if (m_settingsResult != 0)
            return false;
    }
    const long baud = m_lib.sio_getbaud(m_portNumber);
    // A port that reports no rate gets the floor; nothing here divides by zero.
    double t = baud > 0 ? std::nearbyint(1000.0 / static_cast<double>(baud)) : 1.0;
    if (t < 1)
        t = 1;
    // At 9600 baud 1000 / 9600 rounds to 0, is raised to 1, gives 3 and ends at the 100 ms floor.
    // Only rates below 30 baud get past that floor.
    t *= 3;
    if (t < 100)
        t = 100;
    m_lib.sio_SetWriteTimeouts(m_portNumber, static_cast<std::uint32_t>(t));
    return true;
}

void cComm::CloseComm() {
    // Cleared before sio_close, so an open completion delivered from inside that call does
    // nothing.
    const bool wasOpening = std::exchange(m_opening, false);
    m_lib.sio_close(m_portNumber);
    ++m_openSerial;
    // Remembered so that Closed is raised only for a port that was open; closing twice raises it
    // once.
    const bool wasOpen = m_portOpen;
    m_portOpen = false;
    m_promptReads = false;
    // A closed port brings nothing; only a burst awaiting its end keeps the polls.
    if (m_waits && m_recvIdle && oTimer)
        oTimer->SetEnabled(false);
    if (wasOpen)
        m_onPortState.Raise(PortState::Closed);
    else if (wasOpening) {
        m_openGivenUp = true;
        m_onOpenFailed.Raise();
    }
}

namespace {

// The write time-out for a frame at the port's rate: 512 character times, at
// least 1 ms a character.
std::uint32_t WriteTimeoutFor(long baud) {
    // At 300 baud this is 3.33 ms and the result 1707 ms; from 1000 baud up the 1 ms floor holds
    // and the result is 512 ms.
    double t = baud > 0 ? 1000.0 / static_cast<double>(baud) : 1.0;
    if (t < 1)
        t = 1;
    return static_cast<std::uint32_t>(std::nearbyint(t * 256 * 2));
}

}  // namespace

bool cComm::SendData(const Bytes& arrData) {
    std::uint32_t saved = 0;
    m_lib.sio_GetWriteTimeouts(m_portNumber, saved);
    m_lib.sio_SetWriteTimeouts(m_portNumber, WriteTimeoutFor(m_lib.sio_getbaud(m_portNumber)));
    const int written =
        m_lib.sio_write(m_portNumber, arrData.data(), static_cast<int>(arrData.size()));
    // The longer time-out is for this one write; the port's own value is back before any listener
    // runs.
    m_lib.sio_SetWriteTimeouts(m_portNumber, saved);
    m_onSend.Raise(arrData);
    NoteResult(written);
    // A partial write counts as failure: 5 of 8 bytes taken gives false, although OnSend was
    // raised with the whole frame.
    return written == static_cast<int>(arrData.size());
}

void cComm::SendDataQueued(const Bytes& arrData, std::function<void(bool written)> done) {
    std::uint32_t saved = 0;
    m_lib.sio_GetWriteTimeouts(m_portNumber, saved);
    const std::uint32_t t = WriteTimeoutFor(m_lib.sio_getbaud(m_portNumber));
    m_lib.sio_SetWriteTimeouts(m_portNumber, t);
    const std::uint64_t open = m_openSerial;
    // The frame is copied into the completion, because OnSend needs it at a time when the caller's
    // reference may be gone.
    auto finished = [this, open, arrData, done = std::move(done)](int written) {
        // The port was closed (and maybe opened again) meanwhile.
        if (open != m_openSerial)
            return;
        m_onSend.Raise(arrData);
        NoteResult(written);
        if (done)
            done(written == static_cast<int>(arrData.size()));
    };
    // The time-out also goes along as an argument, since the port's own value is restored below
    // without waiting for the write to end.
    m_lib.sio_write_queued(m_portNumber, arrData.data(), static_cast<int>(arrData.size()), t,
                           std::move(finished));
    m_lib.sio_SetWriteTimeouts(m_portNumber, saved);
}

void cComm::NoteResult(int result) {
    // The library goes on saying so until the port is closed; once is enough.
    if (result != PComm::kDeviceGone || !m_portOpen || m_lost)
        return;
    // Set before the events, so a listener that sends or polls again does not announce the loss
    // twice. The next successful open clears it.
    m_lost = true;
    m_onPortLost.Raise();
    m_onPortState.Raise(PortState::Lost);
}

int cComm::ReadAvailable() {
    // Keeps a Wake that comes during sio_read from starting a second read into the same m_readBuf.
    m_reading = true;
    const int n = m_lib.sio_read(m_portNumber, m_readBuf.data(), static_cast<int>(kReadBufSize));
    m_reading = false;
    const bool woken = m_wakeUnread;
    m_wakeUnread = false;
    if (n > 0) {
        // Only the first bytes into an empty buffer set this time. The wake's tick is preferred
        // because the read may come up to a poll later.
        if (m_dataLen == 0)
            m_firstByteTick = woken ? m_wakeTick : m_clock.TickCount();
        // Bytes beyond the end of the receive buffer are dropped.
        const std::size_t room = kRecvBufSize - static_cast<std::size_t>(m_dataLen);
        // With 20000 bytes collected and 1024 read, room is 480, so 480 are kept and 544 dropped.
        // Dropped bytes still restart the silence count.
        const std::size_t take =
            std::min(room, static_cast<std::size_t>(std::min<int>(n, kReadBufSize)));
        if (take > 0)
            std::memcpy(m_recvBuf.data() + m_dataLen, m_readBuf.data(), take);
        m_dataLen += static_cast<std::int32_t>(take);
        m_recvIdle = false;
        m_lastRecvTick = m_clock.TickCount();
        // Raised after the buffer and the burst state are up to date, so a listener may call
        // TakeBurst here; Poll then finds the burst ended and raises no OnComm.
        m_onReceive.Raise();
    }
    return n;
}

void cComm::Poll() {
    // The first poll after a wake may have come at an offset; from here on,
    // one every 50 ms.
    if (oTimer && oTimer->Interval() != kPollInterval)
        oTimer->SetInterval(kPollInterval);
    // Cleared before the read, so a wake that arrives during this poll keeps WaitIfIdle from
    // stopping the timer.
    m_woken = false;
    const int n = ReadAvailable();
    // The gap must be exceeded, not just reached: after bytes at tick 0 the polls at 50 and 100
    // stay quiet and the one at 150 announces. Unsigned subtraction keeps the difference right
    // when the tick count wraps.
    if (!m_recvIdle && static_cast<std::uint32_t>(m_clock.TickCount() - m_lastRecvTick) >
                           static_cast<std::uint32_t>(m_replyGap)) {
        // Set before the event, so the burst is announced once even if a listener causes another
        // poll.
        m_recvIdle = true;
        m_onComm.Raise();
    }
    WaitIfIdle(n);
    // Last in the poll: a listener may close the port.
    NoteResult(n);
}

void cComm::WaitIfIdle(int n) {
    // Nothing came and nothing is left to announce: the library says when
    // bytes come, so there is nothing to poll for until then.
    if (m_waits && m_recvIdle && n <= 0 && !m_woken && oTimer)
        oTimer->SetEnabled(false);
}

void cComm::Wake() {
    m_woken = true;
    // Later wakes before the next read keep the first one's tick, the time the earliest unread
    // bytes came.
    if (!m_wakeUnread) {
        m_wakeUnread = true;
        m_wakeTick = m_clock.TickCount();
    }
    if (m_promptReads && m_portOpen && !m_reading) {
        const int n = ReadAvailable();
        NoteResult(n);
    }
    // Tested after the prompt read, whose listeners may have closed the port or started the timer.
    if (!oTimer || !m_portOpen || oTimer->Enabled())
        return;
    // Back on the grid of the open: the next poll is the one a timer running
    // all along would give, and on a grid point that is now.
    const std::uint32_t since = m_clock.TickCount() - m_gridStart;
    const std::uint32_t into = since % kPollInterval;
    if (since != 0 && into == 0) {
        oTimer->SetInterval(kPollInterval);
        // Started before Poll, so that WaitIfIdle inside it can still switch the timer off.
        oTimer->SetEnabled(true);
        Poll();
        return;
    }
    // Opened at tick 1000 and woken at 1130, since is 130 and into is 30, so the timer gets 20 ms
    // and the poll falls on 1150.
    oTimer->SetInterval(kPollInterval - static_cast<int>(into));
    oTimer->SetEnabled(true);
}

Bytes cComm::PeekData() const {
    return Bytes(m_recvBuf.begin(), m_recvBuf.begin() + m_dataLen);
}

Bytes cComm::TakeBurst() {
    Bytes result(m_recvBuf.begin(), m_recvBuf.begin() + m_dataLen);
    m_dataLen = 0;
    m_recvIdle = true;
    return result;
}

Bytes cComm::DiscardInput() {
    Bytes dropped = TakeBurst();
    if (!m_portOpen)
        return dropped;
    // A wake from inside the read must not read again: this loop reads it all.
    m_reading = true;
    // The limit is tested before each read, so the last one may carry the total past it by less
    // than a full read buffer.
    while (dropped.size() < kDiscardLimit) {
        const int n =
            m_lib.sio_read(m_portNumber, m_readBuf.data(), static_cast<int>(kReadBufSize));
        // A device that went away says so at the next poll or the send.
        if (n <= 0)
            break;
        dropped.insert(dropped.end(), m_readBuf.begin(),
                       m_readBuf.begin() + std::min<int>(n, kReadBufSize));
    }
    m_reading = false;
    // The wake belonged to bytes now discarded; left set, its tick would be taken for the first
    // byte of the next burst.
    m_wakeUnread = false;
    return dropped;
}

// Unlike TakeBurst this leaves m_recvIdle alone, so bytes taken in mid-burst are still followed by
// OnComm. With nothing collected the result is one byte, the buffer's first, so only DataLen, read
// beforehand, tells the cases apart.
Bytes cComm::GetData() {
    Bytes result;
    if (m_dataLen == 0)
        result.assign(1, m_recvBuf[0]);
    else
        result.assign(m_recvBuf.begin(), m_recvBuf.begin() + m_dataLen);
    m_dataLen = 0;
    return result;
}

}  // namespace velq
