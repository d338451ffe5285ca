#pragma once

#include <QByteArray>
#include <variant>

#include "device/ConfigModel.h"

class QIODevice;

namespace velq {

// The configuration file: JSON, read only when every value in it is one the
// module holds exactly as written.

inline constexpr const char* kConfigFormatName = "velq-module-config";
inline constexpr int kConfigFormatVersion = 1;

// A configuration file is a few kilobytes; anything larger is no such file
// and is not read further.
inline constexpr qsizetype kMaxConfigFileSize = 1 << 20;

// Indented JSON, UTF-8, ending in a newline.
QByteArray ConfigToJson(const ModuleConfig& config);
// The whole file is checked before a value is taken: at most
// kMaxConfigFileSize bytes of valid JSON, no key twice in one object, the
// format name and version, only known keys, every field present and each
// value one the module holds exactly as written (no rounding).
std::variant<ModuleConfig, ConfigRefusal> ConfigFromJson(const QByteArray& json);
// The same from an open file or standard input, reading no more than one
// byte past the limit.
std::variant<ModuleConfig, ConfigRefusal> ConfigFromDevice(QIODevice& device);

}  // namespace velq
