#pragma once

#include <QString>
#include <cstdint>

class QSettings;

namespace velq {

// The system's own settings, each with its default, in one table. Values may be
// overridden in the per-user store (section "System"); a missing or malformed
// value reads as its default, and so does every value of a file that does not
// parse.
struct SystemSettings {
    // The maker's web address: shown in the window caption and the splash link.
    QString MakerUrl = QStringLiteral("https://www.velq.example");
    // Title of message boxes that name no title of their own.
    QString AppTitle = QStringLiteral("VELQ 调试软件");
    // Value the module requires in register 0x0025 before it restarts.
    std::uint16_t RebootKey = 0x55AA;
    // Value the module requires in register 0x0109 to reset its line settings.
    std::uint16_t ResetKey = 0xA55A;
    // Lines the monitor box keeps; older ones leave from the top.
    int MonitorLines = 50000;
    static constexpr int kMonitorLinesMin = 1000;
    static constexpr int kMonitorLinesMax = 1000000;
    // How long a request waits for the first byte of its answer, in ms (100..60000).
    int ReplyTimeoutMs = 1000;
    // After a request got no answer, how long the line must stay quiet before
    // the next request goes out, in ms (0..60000; 0: at once). A reply that
    // comes late lands in this window and is dropped, not taken for the next.
    int LateWindowMs = 500;

    // What a bus scan waits for a station beyond the time its request and
    // reply take on the line, in ms (10..5000).
    int ScanWaitMs = 60;
    static constexpr int kScanWaitMsMin = 10;
    static constexpr int kScanWaitMsMax = 5000;

    // The language of the texts: "auto" (the locale's), "zh_CN" or "en";
    // --lang wins over it.
    QString Language = QStringLiteral("auto");

    static SystemSettings Load(QSettings& store);
};

// The per-user store: section "Config" holds "ComPort" and "Baudrate", and
// "ComPortName", the port by its name ("COM7"), which wins over the index.
inline constexpr const char* kConfigComPortKey = "Config/ComPort";
inline constexpr const char* kConfigComPortNameKey = "Config/ComPortName";
inline constexpr const char* kConfigBaudrateKey = "Config/Baudrate";

}  // namespace velq
