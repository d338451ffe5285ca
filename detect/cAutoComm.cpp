#include "detect/cAutoComm.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "modbus/FrameCodec.h"
#include "serial/BaudRates.h"

namespace velq {

namespace {

// The rates tried on every port: the module's list, lowest first, without the
// one the PC side skips. 56000 has no line-setting code, so its try never
// opens and ends the port: 57600 and 115200 are never reached.
std::vector<std::int32_t> DetectionRates() {
    std::vector<std::int32_t> rates;
    for (const BaudRateRow& row : ModuleBaudRows())
        if (row.rate != kRateThePcSkips)
            rates.push_back(row.rate);
    return rates;
}

constexpr int kStartDelayMs = 300;   // from StartAutoDetect to the first try
constexpr int kHandleDelayMs = 300;  // from an end-of-reply announcement to its handling
constexpr int kNextTryMs = 10;       // from the end of one try to the start of the next
constexpr int kMinReplyTimeoutMs = 100;

// The port object announces a burst only after more than its reply gap of
// silence, seen on its 50 ms poll. A reply whose bytes are already coming in
// when the try's own timeout runs out is given this long beyond the gap to be
// announced, so that it is credited to the try that drew it.
constexpr int kBurstAnnounceMarginMs = 100;

}  // namespace

cAutoComm::cAutoComm() : m_baudList(DetectionRates()) {
    for (std::int32_t port = kFirstPort; port <= kLastPort; ++port)
        m_ports.push_back(port);
}

void cAutoComm::SetPorts(std::vector<std::int32_t> ports) {
    std::erase_if(ports, [](std::int32_t p) { return p < 1 || p > 100; });
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    m_ports = std::move(ports);
}

bool cAutoComm::AdvancePort() {
    if (m_nextPort < m_ports.size()) {
        m_comPort = m_ports[m_nextPort++];
        return true;
    }
    m_comPort = m_ports.empty() ? kLastPort + 1 : m_ports.back() + 1;
    return false;
}

cAutoComm::~cAutoComm() {
    *m_alive = false;
    Detach();
}

void cAutoComm::Detach() {
    if (oComm)
        oComm->OnComm().Detach(m_onCommId);
    if (oTimer)
        oTimer->Ticked().Detach(m_tickId);
    oComm = nullptr;
    oTimer = nullptr;
}

void cAutoComm::InitComm(cComm& oFrmComm, Timer& oFrmTimer, const Bytes& arrSendBuff) {
    oFrmComm.CloseComm();
    oFrmTimer.SetEnabled(false);
    oFrmTimer.SetInterval(kStartDelayMs);
    Detach();  // a second InitComm moves the engine, it does not listen twice
    oComm = &oFrmComm;
    oTimer = &oFrmTimer;
    m_onCommId = oComm->OnComm().Attach([this] { OnCommAnnounced(); });
    m_tickId = oTimer->Ticked().Attach([this] { OnTick(); });
    m_probe = arrSendBuff;
    m_detectState = 0;
    m_comPort = 0;
    m_nextPort = 0;
    m_baudIndex = -1;
    m_finished = false;
}

void cAutoComm::StartAutoDetect() {
    m_detectState = 1;
    m_comPort = 0;
    m_nextPort = 0;
    m_baudIndex = -1;
    m_finished = false;
    if (oTimer)
        oTimer->SetEnabled(true);
}

std::int32_t cAutoComm::Baudrate() const {
    if (m_baudIndex < 0 || m_baudIndex >= static_cast<std::int32_t>(m_baudList.size()))
        return 0;
    return m_baudList[static_cast<std::size_t>(m_baudIndex)];
}

void cAutoComm::GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL,
                       std::uint8_t& crcH) const {
    velq::GetCRC(Data, Nums, crcL, crcH);
}

bool cAutoComm::CheckCRC(const Bytes& Data, std::int16_t Nums) const {
    return velq::CheckCRC(Data, Nums);
}

std::string cAutoComm::GetHEXString(const Bytes& bData) const {
    return velq::GetHEXString(bData);
}

std::optional<Bytes> cAutoComm::GetByteArrForHexString(std::string_view inHexString,
                                                       std::string_view Delimiter) const {
    return velq::GetByteArrForHexString(inHexString, Delimiter);
}

bool cAutoComm::ProbeReplyGarbled(const Bytes& reply) {
    if (reply.empty())
        return false;
    if (reply.size() < 5 || !velq::CheckCRC(reply, static_cast<std::int16_t>(reply.size())))
        return true;
    const bool registers = reply.size() == 15 && reply[1] == 0x03 && reply[2] == 10;
    const bool exception = reply.size() == 5 && reply[1] == 0x83;
    return !registers && !exception;
}

int cAutoComm::ReplyTimeout(std::size_t probeLength, std::int32_t rate) {
    if (rate <= 0)
        return kMinReplyTimeoutMs;
    // Evaluated in this order, in doubles, so that halves fall as they always have.
    const double t =
        static_cast<double>(probeLength) * 10.0 / static_cast<double>(rate) * 4.5 * 1000.0;
    const double rounded = std::nearbyint(t);  // the default rounding: halves to even
    if (rounded < kMinReplyTimeoutMs)
        return kMinReplyTimeoutMs;
    if (rounded > INT_MAX)
        return INT_MAX;
    return static_cast<int>(rounded);
}

void cAutoComm::RestartTimer(int ms) {
    if (oTimer)
        oTimer->Restart(ms);
}

void cAutoComm::OnCommAnnounced() {
    // Outside a scan there is no try to credit the bytes to; they stay with
    // the port object.
    if (m_detectState == 0 || m_finished)
        return;
    RestartTimer(kHandleDelayMs);
    m_detectState = 3;
}

void cAutoComm::OnTick() {
    if (oTimer)
        oTimer->SetEnabled(false);
    if (m_finished)
        return;
    switch (m_detectState) {
        case 1:
            TryDue();
            break;
        case 2:
            ReplyTimedOut();
            break;
        case 3:
            ReplyAnnounced();
            break;
        default:
            break;
    }
}

// Every raise below may end in the engine's release: each is followed by a
// look at the alive flag, and nothing after AllOK touches the engine.
void cAutoComm::TryDue() {
    const std::shared_ptr<bool> alive = m_alive;
    const auto last = static_cast<std::int32_t>(m_baudList.size()) - 1;
    if (m_baudIndex >= last || m_comPort == 0) {
        m_baudIndex = -1;
        if (!AdvancePort()) {
            m_finished = true;
            m_allOK.Raise();
            return;
        }
    }
    ++m_baudIndex;
    const std::int32_t port = m_comPort;
    const std::int32_t rate = Baudrate();

    m_startDetect.Raise(port, rate);
    if (!*alive)
        return;
    if (oComm)
        oComm->CloseComm();
    // One stop bit, no parity; the result code tells nothing PortOpen does not.
    if (oComm)
        oComm->OpenComm(port, rate, 0, 0);

    if (oComm && oComm->PortOpen()) {
        m_dataLenAtSend = oComm->DataLen();
        m_waitedForBurst = false;
        oComm->SendDataQueued(m_probe, nullptr);  // the reply says the rest
        m_detectState = 2;
        RestartTimer(ReplyTimeout(m_probe.size(), rate));
        return;
    }

    m_endDetect.Raise(port, rate, false);
    if (!*alive)
        return;
    m_baudIndex = last;  // a port that will not open is left for the next one
    RestartTimer(kNextTryMs);
    m_detectState = 1;
}

void cAutoComm::ReplyTimedOut() {
    // The port object announces a burst only after more than its reply gap of
    // silence, and the timeout is as short as 100 ms from the send, so a prompt
    // reply at the higher rates is still unannounced now. Crediting it to the
    // next try would report a rate at which the module does not talk; wait for
    // it once, and only when bytes have indeed come in since the probe.
    if (oComm && !m_waitedForBurst && oComm->DataLen() > m_dataLenAtSend) {
        m_waitedForBurst = true;
        RestartTimer(oComm->ReplyGap() + kBurstAnnounceMarginMs);
        return;
    }
    if (oComm)
        oComm->CloseComm();
    RestartTimer(kNextTryMs);
    m_detectState = 1;
    m_endDetect.Raise(m_comPort, Baudrate(), false);
}

void cAutoComm::ReplyAnnounced() {
    const std::shared_ptr<bool> alive = m_alive;
    m_received = oComm ? oComm->GetData() : Bytes{};
    m_continue = false;
    if (oComm)
        oComm->CloseComm();
    const std::int32_t port = m_comPort;
    const std::int32_t rate = Baudrate();

    m_recvData.Raise(m_received, m_continue);
    if (!*alive)
        return;
    m_endDetect.Raise(port, rate, true);
    if (!*alive)
        return;
    if (!m_continue) {
        m_finished = true;
        m_allOK.Raise();
        return;
    }
    RestartTimer(kNextTryMs);
    m_detectState = 1;
}

}  // namespace velq
