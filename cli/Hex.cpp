/*
 * Passes the bytes to GetHEXString and converts the result to QString.
 */
#include "cli/Hex.h"

#include "modbus/FrameCodec.h"

namespace velq::cli {

QString HexFrame(const Bytes& bytes) {
    return QString::fromStdString(GetHEXString(bytes));
}

}  // namespace velq::cli
