#pragma once

#include <cstdint>
#include <vector>

namespace velq {

// A frame or any run of bytes as it travels on the line, indexed from 0.
using Bytes = std::vector<std::uint8_t>;

}  // namespace velq
