#pragma once

#include <QString>
#include <cstdint>

#include "serial/Bytes.h"
#include "serial/HexText.h"

namespace velq::cli {

// A frame as the monitor and velq-sim's log show it: "01 03 00 28".
QString HexFrame(const Bytes& bytes);

}  // namespace velq::cli
