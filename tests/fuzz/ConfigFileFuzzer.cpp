// Feeds arbitrary bytes to the configuration file reader, as a path and as
// standard input give them. Besides crashes and sanitizer reports it traps
// when the two readings disagree, when a file taken is not written back as
// one that reads the same, or when a refusal quotes more than a short piece
// of the file.
#include <QBuffer>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "device/ConfigFile.h"

namespace {

using namespace velq;

bool Same(const std::variant<ModuleConfig, ConfigRefusal>& a,
          const std::variant<ModuleConfig, ConfigRefusal>& b) {
    if (a.index() != b.index())
        return false;
    if (const auto* config = std::get_if<ModuleConfig>(&a))
        return *config == std::get<ModuleConfig>(b);
    const auto& x = std::get<ConfigRefusal>(a);
    const auto& y = std::get<ConfigRefusal>(b);
    return x.place == y.place && x.reason == y.reason;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = ConfigFromJson(bytes);
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    if (!Same(parsed, ConfigFromDevice(device)))
        __builtin_trap();
    if (const auto* refused = std::get_if<ConfigRefusal>(&parsed)) {
        // A refusal names the place and a short quote, never the file.
        if (refused->place.size() + refused->reason.size() > 1000)
            __builtin_trap();
        return 0;
    }
    // A file taken is written as one that reads back to the same configuration.
    const ModuleConfig& config = std::get<ModuleConfig>(parsed);
    const auto again = ConfigFromJson(ConfigToJson(config));
    if (!std::holds_alternative<ModuleConfig>(again) || std::get<ModuleConfig>(again) != config)
        __builtin_trap();
    return 0;
}
