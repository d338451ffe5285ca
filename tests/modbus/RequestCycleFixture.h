#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "device/ModuleCycle.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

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
        case ReplyFault::Transaction:
            return "transaction";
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
        cycle = std::make_unique<RequestCycle>(comm, timer1);
        module = std::make_unique<ModuleCycle>(*cycle);
        cycle->Sent().Attach([this](const Bytes& f) { Log("sent " + GetHEXString(f)); });
        cycle->Finished().Attach([this](const Outcome& o) {
            switch (o.kind) {
                case OutcomeKind::Answer:
                case OutcomeKind::Exception:
                    Log("accepted " + std::to_string(o.tag) + " " + GetHEXString(o.reply));
                    if (onAccepted)
                        onAccepted(o.tag, o.reply);
                    break;
                case OutcomeKind::Rejected:
                    Log("rejected " + FaultName(o.fault) + " " + GetHEXString(o.reply));
                    break;
                case OutcomeKind::NoAnswer:
                    Log("no answer " + GetHEXString(o.frame));
                    break;
                case OutcomeKind::Unfinished:
                    Log("unfinished " + std::to_string(o.dropped));
                    break;
                case OutcomeKind::SendFailed:
                    Log("send failed " + GetHEXString(o.frame));
                    break;
                case OutcomeKind::PortLost:
                case OutcomeKind::Dropped:
                    break;
            }
        });
        cycle->Stray().Attach([this](const Bytes& f) { Log("stray " + GetHEXString(f)); });
        comm.OnComm().Attach([this] { onCommTicks.push_back(vt.TickCount()); });
    }

    // A request under the window's code for it, on lane.
    RequestCycle::SubmitResult Submit(const ModbusRequest& request, std::int32_t code,
                                      Lane lane = Lane::Button) {
        return module->Submit(DeviceRequest{RequestCodeOf(code), request}, lane).result;
    }
    // Hex text under the current RequestCode, its refusals worded as the window words them.
    void SendHexCommand(std::string_view text) {
        switch (module->SendHexCommand(text).result) {
            case RequestCycle::SubmitResult::PortClosed:
                boxes.push_back({"串口未打开!", "", true});
                Log("box 串口未打开!");
                break;
            case RequestCycle::SubmitResult::QueueFull:
                monitor.push_back("请求过多, 已忽略");
                Log("monitor 请求过多, 已忽略");
                break;
            case RequestCycle::SubmitResult::Detecting:
                monitor.push_back("正在自动查找, 已忽略");
                Log("monitor 正在自动查找, 已忽略");
                break;
            default:
                break;
        }
    }
    std::int32_t RequestCode() const { return module->CurrentRequestCode(); }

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
        bool information;  // the information icon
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
    std::unique_ptr<ModuleCycle> module;
};

// A read of CH1 at station 1, and its answer with the value 0x007B.
inline const ModbusRequest kReadCh1{1, 0x03, 0x0028, 1, {}};
inline const std::string kReadCh1Hex = "01 03 00 28 00 01 04 02";
inline const Bytes kCh1Reply = {0x01, 0x03, 0x02, 0x00, 0x7B, 0xF8, 0x67};
inline const std::string kCh1ReplyHex = "01 03 02 00 7B F8 67";
// A read of CH2, answered with the same shape.
inline const ModbusRequest kReadCh2{1, 0x03, 0x0029, 1, {}};

}  // namespace velq::test
