#pragma once

#include <cstdint>
#include <string>

namespace velq {

// The name of a Modbus exception code as the operator reads it (UTF-8, in
// the chosen language); "未定义的异常码" for a code the protocol does not
// define (09, 0C and up).
std::string ExceptionName(std::uint8_t code);
// The same name in Chinese whatever the language, for the files that keep it.
const char* ExceptionSourceName(std::uint8_t code);

}  // namespace velq
