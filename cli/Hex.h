#pragma once

#include <QString>
#include <cstdint>

#include "serial/Bytes.h"

namespace velq::cli {

// A register or a word as the messages name it: 0x0021.
QString HexWord(std::uint16_t v);
// A frame as the monitor and velq-sim's log show it: "01 03 00 28".
QString HexFrame(const Bytes& bytes);

}  // namespace velq::cli
