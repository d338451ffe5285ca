#pragma once

#include <functional>
#include <map>
#include <set>

#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace velq::test {

// A line of modules on the scripted backend, on virtual time: each station in
// `stations` answers a read with word = station * 100 + register offset +
// the count of reads it answered so far, and echoes a write it keeps. The
// cycle runs on the fast lane's rules.
class ScriptedBus {
  public:
    static constexpr int kPort = 1;

    explicit ScriptedBus(std::set<std::uint8_t> answering) : stations(std::move(answering)) {
        comm.InitObject(poll);
        timer1.SetInterval(300);
        lib.AddPort(kPort);
        lib.NotifyArrivals(vt);
        cycle = std::make_unique<RequestCycle>(comm, timer1);
        cycle->SetReplyTimeout(100);
        cycle->SetLateWindow(0);
        lib.onWrite = [this](int port, const Bytes& frame) { Heard(port, frame); };
        comm.OpenComm(kPort, 9600, 0, 0);
    }
    ~ScriptedBus() { lib.onWrite = nullptr; }

    // Requests heard per station, with the tick each was heard at.
    std::map<std::uint8_t, std::vector<std::uint32_t>> heard;
    std::map<std::uint8_t, int> reads;
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint16_t> written;
    std::set<std::uint8_t> stations;
    std::uint32_t replyDelayMs = 10;
    // Off: every read of a register gives the same word.
    bool counting = true;

    std::uint16_t WordOf(std::uint8_t station, std::uint16_t offset, int readNo) const {
        return static_cast<std::uint16_t>(station * 100 + offset + readNo);
    }

    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    Timer poll{vt};
    Timer timer1{vt};
    cComm comm{lib, vt};
    std::unique_ptr<RequestCycle> cycle;

  private:
    void Heard(int port, const Bytes& frame) {
        if (frame.size() < 8)
            return;
        const std::uint8_t station = frame[0];
        heard[station].push_back(vt.TickCount());
        if (!stations.count(station))
            return;
        const std::uint8_t function = frame[1];
        const std::uint16_t address = static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
        Bytes reply;
        if (function == 0x03 || function == 0x04) {
            const int count = frame[4] << 8 | frame[5];
            const int n = counting ? reads[station]++ : 0;
            reply = {station, function, static_cast<std::uint8_t>(count * 2)};
            for (int i = 0; i < count; ++i) {
                const auto key = std::make_pair(station, static_cast<std::uint16_t>(address + i));
                const std::uint16_t w =
                    written.count(key)
                        ? written[key]
                        : WordOf(station, static_cast<std::uint16_t>(address - 0x28 + i), n);
                reply.push_back(static_cast<std::uint8_t>(w >> 8));
                reply.push_back(static_cast<std::uint8_t>(w & 0xFF));
            }
        } else if (function == 0x06) {
            written[{station, address}] = static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
            reply.assign(frame.begin(), frame.begin() + 6);
        } else {
            reply = {station, static_cast<std::uint8_t>(function | 0x80), 0x01};
        }
        lib.PeerSendsIn(port, replyDelayMs, WithCRC(std::move(reply)));
    }
};

}  // namespace velq::test
