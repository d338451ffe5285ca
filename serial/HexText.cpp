#include "serial/HexText.h"

#include <algorithm>

namespace velq {

void AppendHex(std::string& out, std::uint32_t v, int digits, HexLetters letters) {
    const char* const kDigits =
        letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 1;
    for (std::uint32_t rest = v >> 4; rest != 0; rest >>= 4)
        ++n;
    const std::size_t width = static_cast<std::size_t>(std::max(n, digits));
    // Written from the last digit back; the places in front stay '0'.
    out.append(width, '0');
    char* p = out.data() + out.size();
    for (int i = 0; i < n; ++i, v >>= 4)
        *--p = kDigits[v & 0x0F];
}

QString Hex(std::uint32_t v, int digits, HexLetters letters) {
    std::string out;
    AppendHex(out, v, digits, letters);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString HexWord(std::uint16_t v) {
    return QStringLiteral("0x") + Hex(v, 4);
}

}  // namespace velq
