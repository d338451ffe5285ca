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

inline std::string FaultName(ReplyFault f) {
    switch (f) {
        case ReplyFault::None:
            return "none";
        case ReplyFault::Crc:
            return "crc";
        case ReplyFault::Station:
            return "station";
        case ReplyFault::Function:
            return "function";
        case ReplyFault::Length:
            return "length";
        case ReplyFault::Register:
            return "register";
    }
    return "?";
}

// The window's side of the cycle without the window: the scripted line on
// port 1, the port object polling from its own timer, Timer1 at 300 ms, and
// every event of the cycle, every line and box it shows itself, in one log,
// in order, each with the tick it came at.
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
            Log("monitor " + text.toStdString());
        };
        hooks.MessageBox = [this](const QString& text, const QString& title, MsgIcon icon) {
            boxes.push_back({text.toStdString(), title.toStdString(), icon});
            Log("box " + text.toStdString());
        };
        hooks.Yield = [] {};
        cycle = std::make_unique<RequestCycle>(comm, timer1, hooks);
        cycle->Sent().Attach([this](const Bytes& f) { Log("sent " + GetHEXString(f)); });
        cycle->Accepted().Attach([this](std::int32_t code, const ModbusRequest&, const Bytes& f) {
            Log("accepted " + std::to_string(code) + " " + GetHEXString(f));
            if (onAccepted)
                onAccepted(code, f);
        });
        cycle->Rejected().Attach([this](ReplyFault fault, const Bytes& f) {
            Log("rejected " + FaultName(fault) + " " + GetHEXString(f));
        });
        cycle->NoAnswer().Attach([this](const Bytes& f) { Log("no answer " + GetHEXString(f)); });
        cycle->Unfinished().Attach(
            [this](std::size_t n) { Log("unfinished " + std::to_string(n)); });
        cycle->SendFailed().Attach(
            [this](const Bytes& f) { Log("send failed " + GetHEXString(f)); });
        cycle->Stray().Attach([this](const Bytes& f) { Log("stray " + GetHEXString(f)); });
        comm.OnComm().Attach([this] { onCommTicks.push_back(vt.TickCount()); });
    }

    void Log(const std::string& line) {
        log.push_back(line);
        ticks.push_back(vt.TickCount());
    }
    void ClearLog() {
        log.clear();
        ticks.clear();
    }
    // The tick of the first log line that begins with prefix; -1 when none does.
    long TickOf(const std::string& prefix) const {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0)
                return static_cast<long>(ticks[i]);
        return -1;
    }

    // Opens port 1 at time 0, so the polls fall on every multiple of 50 ms.
    void Open() { ASSERT_EQ(comm.OpenComm(kPort, 9600, 0, 0), 0); }

    void PeerSendsAt(std::uint32_t tick, Bytes bytes) {
        lib.PeerSendsAt(kPort, tick, std::move(bytes));
    }
    // The module answers the next write with reply, delayMs after it.
    void AnswerNextWith(Bytes reply, std::uint32_t delayMs = 20) {
        lib.onWrite = [this, reply, delayMs](int port, const Bytes&) {
            lib.PeerSendsIn(port, delayMs, reply);
            lib.onWrite = nullptr;  // destroys this handler: nothing after it
        };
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
    std::vector<std::uint32_t> ticks;
    std::vector<std::string> monitor;
    std::vector<Box> boxes;
    std::vector<std::uint32_t> onCommTicks;
    std::function<void(std::int32_t, const Bytes&)> onAccepted;
    std::unique_ptr<RequestCycle> cycle;
};

// A read of CH1 at station 1, and its answer with the value 0x007B.
inline const ModbusRequest kReadCh1{1, 0x03, 0x0028, 1, {}};
inline const std::string kReadCh1Hex = "01 03 00 28 00 01 04 02";
inline const Bytes kCh1Reply = {0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x67};
inline const std::string kCh1ReplyHex = "01 03 02 00 7B F8 67";
// A read of CH2, answered with the same shape.
inline const ModbusRequest kReadCh2{1, 0x03, 0x0029, 1, {}};

}  // namespace velq::test
