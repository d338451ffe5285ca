#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/Bytes.h"
#include "serial/Event.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace velq {

// The detection engine: scans a list of ports (1..16 unless told otherwise),
// in ascending order, through a fixed list of rates,
// sending its owner's probe on each pair and waiting for the port object to
// announce a reply. It runs on a port object and a timer that the owner lends
// it; both must outlive the engine. Destroying the engine detaches it, and is
// allowed from inside its own AllOK handler.
class cAutoComm {
  public:
    cAutoComm();
    ~cAutoComm();
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    // Closes the port, sets the timer to 300 ms (off), listens to both and
    // keeps a copy of the probe. The engine is then idle.
    void InitComm(cComm& oFrmComm, Timer& oFrmTimer, const Bytes& arrSendBuff);
    // The first try starts one timer interval (300 ms) later.
    void StartAutoDetect();
    // The ports the next scan goes through: numbers 1..100, tried in
    // ascending order, each once; others are left out. An empty list scans
    // nothing.
    void SetPorts(std::vector<std::int32_t> ports);
    const std::vector<std::int32_t>& Ports() const { return m_ports; }

    // Port of the current try: 0 before the first, one past the last port of
    // the list once the scan has gone past it (17 for 1..16).
    std::int32_t ComPort() const { return m_comPort; }
    // Rate of the current try; 0 while no rate is current (BaudIndex -1).
    std::int32_t Baudrate() const;

    // The frame codec, offered to the owner.
    void GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH) const;
    bool CheckCRC(const Bytes& Data, std::int16_t Nums) const;
    std::string GetHEXString(const Bytes& bData) const;
    std::optional<Bytes> GetByteArrForHexString(std::string_view inHexString,
                                                std::string_view Delimiter) const;

    // A reply was announced; a listener sets isContinue to go on scanning.
    Event<const Bytes&, bool&>& RecvData() { return m_recvData; }
    // A try begins, before the port is opened.
    Event<std::int32_t, std::int32_t>& StartDetect() { return m_startDetect; }
    // A try ends: isOK after a reply, false when the port did not open or stayed silent.
    Event<std::int32_t, std::int32_t, bool>& EndDetect() { return m_endDetect; }
    // The scan is over. The last thing the engine does in a tick.
    Event<>& AllOK() { return m_allOK; }

    const std::vector<std::int32_t>& BaudList() const { return m_baudList; }
    std::int32_t BaudIndex() const { return m_baudIndex; }
    // 0 idle, 1 try due, 2 awaiting reply, 3 reply announced.
    std::int32_t DetectState() const { return m_detectState; }
    // True from the AllOK of a scan until the next StartAutoDetect.
    bool Finished() const { return m_finished; }

    // Whether bytes that came back to the probe (station 0, five registers
    // from 0) are no frame a single module sends: a wrong CRC, a cut frame, a
    // length that does not fit. At station 0 every module on a bus answers at
    // once, and overlapping replies look like this.
    static bool ProbeReplyGarbled(const Bytes& reply);

    // How long a try waits for a reply to a probe of probeLength bytes at rate:
    // ten bits a byte on the line, 4.5 times over, never under 100 ms.
    static int ReplyTimeout(std::size_t probeLength, std::int32_t rate);

    static constexpr std::int32_t kFirstPort = 1;
    static constexpr std::int32_t kLastPort = 16;

  private:
    void Detach();
    void OnTick();
    void OnCommAnnounced();
    void TryDue();
    void ReplyTimedOut();
    void ReplyAnnounced();
    void RestartTimer(int ms);
    // Moves to the next port of the list; false once past the last.
    bool AdvancePort();

    cComm* oComm = nullptr;
    Timer* oTimer = nullptr;
    Event<>::Id m_onCommId = 0;
    Event<>::Id m_tickId = 0;

    std::vector<std::int32_t> m_baudList;
    std::int32_t m_baudIndex = -1;
    std::int32_t m_comPort = 0;
    std::vector<std::int32_t> m_ports;
    std::size_t m_nextPort = 0;  // index in m_ports of the port after the current one
    std::int32_t m_detectState = 0;
    bool m_finished = false;
    Bytes m_probe;
    Bytes m_received;
    bool m_continue = false;
    // Bytes the port object held when the probe went out, and whether the
    // current try has already waited on for a reply that was still coming in.
    std::int32_t m_dataLenAtSend = 0;
    bool m_waitedForBurst = false;

    Event<const Bytes&, bool&> m_recvData;
    Event<std::int32_t, std::int32_t> m_startDetect;
    Event<std::int32_t, std::int32_t, bool> m_endDetect;
    Event<> m_allOK;

    // Cleared by the destructor, so a tick can tell that a listener released
    // the engine under it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velq
