#pragma once

#include <cstdint>
#include <string>

namespace velq {

// The name of a Modbus exception code as the operator reads it (UTF-8);
// "未定义的异常码" for a code the protocol does not define (09, 0C and up).
std::string ExceptionName(std::uint8_t code);

}  // namespace velq
