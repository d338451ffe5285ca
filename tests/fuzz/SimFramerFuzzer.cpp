// Feeds arbitrary bytes to the simulated module as a master's line would
// bring them: in bursts, with or without a silence between them. Each request
// the framer takes out, and whatever a silence leaves, goes to every module
// of a small bus. Besides crashes and sanitizer reports it traps when the
// framer takes a request whose CRC does not hold or that is not at the front,
// or when a module answers with a frame that is no Modbus RTU reply of its own.
//
// Input: [flags] [burst lengths] bytes...
//   flags bits 0-1: modules on the bus (1 to 4, stations 1, 2, 3, 247)
//   flags bit 2: a silence after each burst
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modbus/FrameCodec.h"
#include "sim/RequestFramer.h"
#include "sim/SimBus.h"

namespace {

using namespace velq;
using namespace velq::sim;

void CheckReply(const Bytes& request, const Bytes& reply, std::uint16_t station) {
    // A reply of the module's own station, at most the longest frame, CRC right.
    if (reply.size() < 5 || reply.size() > kMaxFrame ||
        !CheckCRC(reply, static_cast<std::int16_t>(reply.size())) || reply[0] != station)
        __builtin_trap();
    // The request's function, or its exception form in five bytes.
    if (request.size() < 2 || (reply[1] & 0x7F) != (request[1] & 0x7F) ||
        ((reply[1] & 0x80) != 0 && reply.size() != 5))
        __builtin_trap();
}

// One frame to every module listening, as the line would carry it.
void Handle(SimBus& bus, const Bytes& frame, Millis& now) {
    const std::vector<std::uint16_t> stations = [&] {
        std::vector<std::uint16_t> s;
        for (std::size_t i = 0; i < bus.Size(); ++i)
            s.push_back(bus.At(i).module.Active().station);
        return s;
    }();
    if (!bus.Listening(now))
        return;
    const ObservedLine seen{BaudRate(bus.Timing()), bus.Timing().stopIndex != 0};
    for (std::size_t i = 0; i < bus.Size(); ++i) {
        SimModule& module = bus.At(i).module;
        if (!module.Listening(now))
            continue;
        SimModule::Outcome outcome = module.Handle(frame, seen, now);
        if (outcome.reply)
            CheckReply(frame, *outcome.reply, stations[i]);
        if (outcome.restart)
            module.PowerUp(now + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t bursts = data[1];
    ModuleConfig config;
    config.rebootKey = 0x55AA;
    config.resetKey = 0xA55A;
    config.bootMs = 50;
    const std::vector<std::uint16_t> all{1, 2, 3, 247};
    const std::vector<std::uint16_t> stations(all.begin(), all.begin() + 1 + (flags & 3));
    Millis now = 0;
    SimBus bus(config, FaultOptions{}, stations, {}, now);

    Bytes rx;
    std::size_t at = 2;
    for (int burst = 0; at < size; ++burst) {
        // Burst lengths 1 to 16 from the second byte's bits, in turn.
        const std::size_t length = 1 + ((bursts >> (burst % 4 * 2)) & 3) * 5;
        const std::size_t end = std::min(size, at + length);
        rx.insert(rx.end(), data + at, data + end);
        at = end;
        while (const auto frame = TakeRequest(rx)) {
            // What is taken is a request with its CRC, cut from the front.
            if (frame->size() < 8 || !CheckCRC(*frame, static_cast<std::int16_t>(frame->size())) ||
                frame->size() != ExpectedRequestLength(*frame))
                __builtin_trap();
            Handle(bus, *frame, now);
        }
        now += 2;
        // A silence, or a line that never pauses past the longest frame:
        // what is there is one frame, whatever it holds.
        if ((flags & 4) || rx.size() > kMaxFrame) {
            if (!rx.empty() && rx.size() <= kMaxFrame)
                Handle(bus, rx, now);
            rx.clear();
            now += 10;
        }
    }
    if (!rx.empty())
        Handle(bus, rx, now);
    return 0;
}
