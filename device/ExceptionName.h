#pragma once

#include <cstdint>
#include <string>

namespace velq {

// The name of a standard Modbus exception code as the operator reads it
// (UTF-8); empty for a code without one.
std::string ExceptionName(std::uint8_t code);

}  // namespace velq
