#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/ScriptedSerialBackend.h"
#include "serial/Timer.h"
#include "serial/VirtualTime.h"
#include "serial/cComm.h"

namespace velq::test {

// The window's side of the cycle without the window: the scripted line on
// port 1, the port object polling from its own timer, Timer1 at 300 ms, and
// hooks and a listener of accepted replies that write everything the cycle
// shows or raises into one log, in order.
class RequestCycleFixture : public ::testing::Test {
  protected:
    static constexpr int kPort = 1;

    RequestCycleFixture() {
        comm.InitObject(poll);
        timer1.SetInterval(300);
        lib.AddPort(kPort);
        WindowHooks hooks;
        hooks.AddMonitorLine = [this](const QString& text) {
            monitor.push_back(text.toStdString());
            log.push_back("monitor " + text.toStdString());
        };
        hooks.MessageBox = [this](const QString& text, const QString& title, MsgIcon icon) {
            boxes.push_back({text.toStdString(), title.toStdString(), icon});
            log.push_back("box " + text.toStdString());
        };
        hooks.Yield = [] {};
        cycle = std::make_unique<RequestCycle>(comm, timer1, hooks);
        cycle->AllowMonitor = true;
        cycle->Accepted().Attach(
            [this](std::int32_t code, const ModbusRequest&, const Bytes& reply) {
                decodeTicks.push_back(vt.TickCount());
                log.push_back("accepted " + std::to_string(code) + " " + GetHEXString(reply));
                if (onAccepted)
                    onAccepted(code, reply);
            });
        comm.OnComm().Attach([this] { onCommTicks.push_back(vt.TickCount()); });
    }

    // Opens port 1 at time 0, so the polls fall on every multiple of 50 ms.
    void Open() { ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), 0); }

    void PeerSendsAt(std::uint32_t tick, Bytes bytes) {
        lib.PeerSendsAt(kPort, tick, std::move(bytes));
    }
    // Moves the clock to an absolute tick.
    void RunUntil(std::uint32_t tick) {
        ASSERT_GE(tick, vt.TickCount());
        vt.Advance(tick - vt.TickCount());
    }

    struct Box {
        std::string text;
        std::string title;
        MsgIcon icon;
    };

    // Declared in the order of their lifetimes: the cycle detaches from the
    // port object and Timer1, the port object from its poll timer.
    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    Timer poll{vt};
    Timer timer1{vt};
    cComm comm{lib, vt};
    std::vector<std::string> log;
    std::vector<std::string> monitor;
    std::vector<Box> boxes;
    std::vector<std::uint32_t> decodeTicks;
    std::vector<std::uint32_t> onCommTicks;
    std::function<void(std::int32_t, const Bytes&)> onAccepted;
    std::unique_ptr<RequestCycle> cycle;
};

// A reply to a read of CH1 at station 1 with the value 0x007B.
inline const Bytes kCh1Reply = {0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x67};
inline const std::string kCh1ReplyHex = "01 03 02 00 7B F8 67";

}  // namespace velq::test
