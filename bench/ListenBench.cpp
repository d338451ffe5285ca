// How many frames a second listen's framer cuts and pairs, against the most
// a line at 115200 can carry.
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "modbus/BusFramer.h"
#include "modbus/FrameCodec.h"

namespace velq::bench {

int RunListenBench(const Options& o) {
    // A read of CH1-CH12 and its reply, a write and its echo, and a few
    // bytes of noise between each pair: the traffic of a polling master.
    const Bytes read = WithCRC(RequestBytes({5, 0x03, 0x0028, 12, {}}));
    Bytes reply{5, 0x03, 24};
    for (int i = 0; i < 12; ++i) {
        reply.push_back(0x01);
        reply.push_back(static_cast<std::uint8_t>(i));
    }
    reply = WithCRC(reply);
    const Bytes write = WithCRC(RequestBytes({5, 0x06, 0x003C, 1, {800}}));
    const Bytes noise{0xFF, 0x00, 0x5A};
    const int pairs = o.smoke ? 2000 : 200000;
    Bytes stream;
    for (int i = 0; i < pairs; ++i) {
        const bool isRead = i % 2 == 0;
        for (const Bytes* part : {&noise, isRead ? &read : &write, isRead ? &reply : &write})
            stream.insert(stream.end(), part->begin(), part->end());
    }
    // At 115200, 11 bits a character.
    constexpr double kCharUs = 11.0 * 1e6 / 115200.0;
    const std::size_t chunk = 32;
    const int runs = o.runs > 0 ? o.runs : (o.smoke ? 3 : 7);
    std::vector<double> rates;
    std::uint64_t frames = 0;
    for (int r = 0; r < runs; ++r) {
        BusFramer framer;
        const double t0 = NowSeconds();
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t end = std::min(stream.size(), at + chunk);
            const Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                              stream.begin() + static_cast<std::ptrdiff_t>(end));
            framer.Feed(piece, static_cast<std::int64_t>(static_cast<double>(end) * kCharUs));
        }
        framer.Finish();
        const double seconds = NowSeconds() - t0;
        frames = framer.counts().frames;
        rates.push_back(static_cast<double>(frames) / seconds);
    }
    // The most frames a second the line carries, with no gap between them.
    const double lineBytesPerSecond = 1e6 / kCharUs;
    const double lineFrames = lineBytesPerSecond * 2.0 * pairs / static_cast<double>(stream.size());
    const Summary s = Summarize(rates);
    Row("listen: frames cut a second (03/06 pairs, noise between)", s, "/s", 0,
        ">= " + Format(lineFrames, "/s", 0) + " (115200 line)", YesNo(s.min >= lineFrames));
    Note("listen: " + std::to_string(frames) + " frames of " + std::to_string(stream.size()) +
         " bytes each run");
    return 0;
}

}  // namespace velq::bench
