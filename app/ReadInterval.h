#pragma once

namespace velq {

struct AppServices;

// The per-user store: the interval of continuous reading, in ms.
inline constexpr const char* kConfigReadIntervalKey = "Config/ReadIntervalMs";
// Continuous reading's entry in the status bar while it runs.
inline constexpr const char* kContinuousStatusKey = "continuous";

// The stored interval of continuous reading, or the default when it is
// missing or no interval the reading takes.
int StoredReadInterval(const AppServices& services);

}  // namespace velq
