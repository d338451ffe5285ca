#pragma once

#include <cstdint>
#include <string>

#include "session/PollSchedule.h"

namespace velq {

// The Prometheus page of one serve process, in the text exposition format,
// made from the readings alone: a scrape never touches the line. A channel's
// value is given only while its reading is younger than two intervals (a
// station that stopped answering shows no value, never an old one as live);
// the module's error mark gives no value but velq_channel_error 1.
std::string MetricsText(const std::string& port, const PollSchedule& poll, std::uint32_t now,
                        int clients);

// A label value as the exposition format writes it: backslash, quote and
// line feed escaped.
std::string EscapeLabel(const std::string& value);

}  // namespace velq
