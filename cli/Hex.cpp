#include "cli/Hex.h"

#include "modbus/FrameCodec.h"

namespace velq::cli {

QString HexWord(std::uint16_t v) {
    return QStringLiteral("0x") +
           QString::number(v, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString HexFrame(const Bytes& bytes) {
    return QString::fromStdString(GetHEXString(bytes));
}

}  // namespace velq::cli
