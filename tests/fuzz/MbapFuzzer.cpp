// Feeds arbitrary Modbus TCP streams to the request cycle as a gateway's
// answer to one request: in pieces, older transactions' replies first or
// not, on either lane. Besides crashes and sanitizer reports it traps when
// the framer cuts a frame of a length no header can give, when a request
// ends other than once, or when the cycle takes a reply that is not the
// answer to the pending transaction and request.
//
// Input: [function] [station] [address hi] [address lo] [count] [flags] stream...
//   flags bits 0-1: the stream in 1 to 4 pieces
//   flags bit 2: the stream's first 6 bytes made a header for the pending
//                transaction (protocol 0, the stream's own length)
//   flags bit 3: a reply to the transaction before it comes first
//   flags bit 4: the fast lane, not the button lane
#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modbus/FrameCodec.h"
#include "modbus/MbapFrame.h"
#include "modbus/ReplyMatch.h"
#include "modbus/RequestCycle.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace {

using namespace velq;

constexpr int kPort = 1;

struct Rig {
    Rig() {
        comm.InitObject(poll);
        timer1.SetInterval(300);
        lib.AddPort(kPort);
        cycle = std::make_unique<RequestCycle>(comm, timer1);
        comm.OpenComm(kPort, 9600, 0, 0);
        cycle->SetFraming(Framing::ModbusTcp);
        cycle->SetReplyTimeout(500);
        cycle->SetLateWindow(0);
    }
    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    Timer poll{vt};
    Timer timer1{vt};
    cComm comm{lib, vt};
    std::unique_ptr<RequestCycle> cycle;
};

Rig* g_rig = nullptr;

// Whatever the stream, a cut is nothing yet, refused, or a frame of 8 to 260 bytes.
void CheckCuts(Bytes rest) {
    while (true) {
        const MbapCut cut = CutMbapFrame(rest);
        if (cut.bad)
            return;
        if (cut.length == 0) {
            if (rest.size() >= 6)
                __builtin_trap();
            return;
        }
        if (cut.length < 8 || cut.length > 6 + kMbapMaxLength)
            __builtin_trap();
        if (rest.size() < cut.length)
            return;
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut.length));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    g_rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6)
        return 0;
    Rig& rig = *g_rig;
    constexpr std::array<std::uint8_t, 4> kFunctions{0x03, 0x04, 0x06, 0x10};
    ModbusRequest request;
    request.function = kFunctions[data[0] % kFunctions.size()];
    request.station = data[1];
    request.address = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
    const bool write = request.function == 0x06 || request.function == 0x10;
    request.count = request.function == 0x06 ? 1 : static_cast<std::uint16_t>(1 + data[4] % 123);
    if (write)
        request.values.assign(request.count, 0x0042);
    const std::uint8_t flags = data[5];
    const Bytes stream(data + 6, data + size);
    CheckCuts(stream);

    int ends = 0;
    Outcome outcome;
    std::uint16_t transaction = 0;
    rig.lib.onWrite = [&](int port, const Bytes& written) {
        if (written.size() >= 2)
            transaction = static_cast<std::uint16_t>(written[0] << 8 | written[1]);
        Bytes reply = stream;
        if ((flags & 4) && reply.size() >= 6) {
            reply[0] = static_cast<std::uint8_t>(transaction >> 8);
            reply[1] = static_cast<std::uint8_t>(transaction & 0xFF);
            reply[2] = reply[3] = 0;
            reply[4] = static_cast<std::uint8_t>((reply.size() - 6) >> 8);
            reply[5] = static_cast<std::uint8_t>((reply.size() - 6) & 0xFF);
        }
        if (flags & 8) {
            Bytes older = MbapFrame(static_cast<std::uint16_t>(transaction - 1),
                                    {request.station, request.function, 0x00});
            reply.insert(reply.begin(), older.begin(), older.end());
        }
        const std::size_t pieces = 1 + (flags & 3);
        const std::size_t step = std::max<std::size_t>(1, reply.size() / pieces);
        std::uint32_t delay = 5;
        for (std::size_t at = 0; at < reply.size(); at += step, delay += 7) {
            const std::size_t end = std::min(reply.size(), at + step);
            rig.lib.PeerSendsIn(port, delay,
                                Bytes(reply.begin() + static_cast<std::ptrdiff_t>(at),
                                      reply.begin() + static_cast<std::ptrdiff_t>(end)));
        }
    };
    SubmitOptions options;
    options.lane = (flags & 16) ? Lane::Fast : Lane::Button;
    const auto submitted = rig.cycle->Submit(request, options);
    if (!submitted.handle)
        return 0;
    // A request that ended in Submit itself (nothing went out) has nothing more to say.
    const bool endedAtOnce = submitted.handle->Done();
    const auto id = submitted.handle->Finished().Attach([&](const Outcome& o) {
        ++ends;
        outcome = o;
    });
    rig.vt.Advance(6000);
    rig.lib.onWrite = nullptr;
    if (endedAtOnce)
        outcome = submitted.handle->Result();
    else if (!submitted.handle->Done() || ends != 1)
        __builtin_trap();
    if (outcome.Answered()) {
        // Taken only as the answer to this transaction and this request: one
        // whole frame of protocol 0 whose body, as RTU, answers the request.
        const auto header = ReadMbapHeader(outcome.wire);
        if (!header || header->transaction != transaction || header->protocol != 0 ||
            header->length + 6u != outcome.wire.size() ||
            outcome.reply != WithCRC(Bytes(outcome.wire.begin() + 6, outcome.wire.end())) ||
            MatchReply(request, outcome.reply) != ReplyFault::None)
            __builtin_trap();
    } else if (outcome.kind == OutcomeKind::Rejected && outcome.fault == ReplyFault::None) {
        __builtin_trap();
    }
    submitted.handle->Finished().Detach(id);
    rig.cycle->DropRequests();
    rig.vt.Advance(1000);
    rig.comm.GetData();
    rig.lib.ClearLog();
    return 0;
}
