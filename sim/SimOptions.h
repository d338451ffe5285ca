#pragma once

#include <string>
#include <variant>
#include <vector>

#include "sim/FaultInjector.h"
#include "sim/SimModule.h"

namespace velq::sim {

// A TCP port the module also answers on: RTU frames over the stream, or
// Modbus TCP (MBAP header instead of the CRC), as the two kinds of gateway do.
struct ListenPort {
    enum class Kind { RtuOverTcp, ModbusTcp };
    Kind kind = Kind::RtuOverTcp;
    std::uint16_t port = 0;  // 0: one the system picks, said on stdout
    bool operator==(const ListenPort&) const = default;
};

struct SimOptions {
    ModuleConfig module;
    FaultOptions faults;
    // The stations on the line, in order (one: module.line.station), and a
    // second module for each station in `clashes`.
    std::vector<std::uint16_t> stations;
    std::vector<std::uint16_t> clashes;
    int com = 0;  // 0: no port link
    // A second terminal, linked as COMn, that carries every byte on the line
    // (requests and replies) and takes none: 0, none.
    int tap = 0;
    // The tap hands its bytes over every MS ms, as a USB adapter does; 0: at once.
    Millis tapBunchMs = 0;
    bool force = false;
    bool quiet = false;
    // Log times as CLOCK_MONOTONIC seconds and mark each reply's last byte,
    // so another process on the machine can line its own clock up with ours.
    bool monotonic = false;
    bool help = false;
    bool version = false;
    std::string lang = "auto";  // --lang: zh_CN, en or auto
    Millis responseDelayMs = 5;
    std::vector<ListenPort> listen;
    // Where the TCP ports listen: the loopback address unless told otherwise.
    std::string bind = "127.0.0.1";
    // A TCP client that sends nothing for this long is let go, so that one
    // that went quiet does not hold its port for ever; 0: never.
    Millis idleMs = 60000;
    // The pseudo-terminal is opened unless only TCP ports were asked for.
    bool WantsTerminal() const { return com != 0 || listen.empty(); }
};

// Options after the program name. Keys default to `rebootKey`/`resetKey`,
// which the caller takes from the program's own settings. The result is the
// options or the message that says what is wrong.
std::variant<SimOptions, std::string> ParseSimOptions(const std::vector<std::string>& args,
                                                      std::uint16_t rebootKey,
                                                      std::uint16_t resetKey);

std::string UsageText();

}  // namespace velq::sim
