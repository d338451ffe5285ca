// The trend window's redraw with a full history: twelve channels read once a
// second for an hour, shown over the last 10 minutes (the default) and over
// the whole hour.
#include <QCoreApplication>
#include <QDateTime>
#include <cmath>
#include <cstdio>

#include "app/AppServices.h"
#include "app/TrendHistory.h"
#include "app/TrendWindow.h"
#include "bench/Benches.h"
#include "bench/Stats.h"
#include "modbus/FrameCodec.h"

namespace velq::bench {

namespace {

Bytes TwelveChannels(int second) {
    Bytes frame{1, 0x03, 24};
    for (int ch = 0; ch < 12; ++ch) {
        // A slow sine per channel, with some noise on it, in tenths.
        const double v =
            500 + 400 * std::sin(second / (60.0 + 7 * ch) + ch) + (second * 37 + ch * 11) % 9;
        const auto w = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        frame.push_back(static_cast<std::uint8_t>(w >> 8));
        frame.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    return WithCRC(frame);
}

}  // namespace

int RunTrend(const Options& o) {
    TrendHistory history;
    AppServices services;
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    const ModbusRequest readAll{1, 0x03, 0x0028, 12, {}};
    for (int s = 0; s < 3600; ++s)
        history.AddReply(start + s * 1000LL, readAll, TwelveChannels(s));

    TrendWindow window(history, services, WindowHooks{});
    window.resize(1200, 700);
    window.show();
    QCoreApplication::processEvents();
    const int samples = o.runs > 0 ? o.runs : (o.smoke ? 10 : 200);
    for (const std::int64_t span : {TrendWindow::kDefaultSpanMs, std::int64_t{3600 * 1000}}) {
        window.SetSpanMs(span);
        window.RedrawNow();
        std::vector<double> ms;
        for (int i = 0; i < samples; ++i) {
            const double t0 = NowSeconds();
            window.RedrawNow();
            ms.push_back((NowSeconds() - t0) * 1000.0);
        }
        const Summary s = Summarize(ms);
        const std::string name = span == TrendWindow::kDefaultSpanMs
                                     ? "trend redraw, 12 channels x 1 h at 1 s, last 10 min shown"
                                     : "trend redraw, 12 channels x 1 h at 1 s, whole hour shown";
        Row(name, s, "ms", 2, "p99 < 16 ms", YesNo(s.p99 < 16.0));
    }
    return 0;
}

}  // namespace velq::bench
