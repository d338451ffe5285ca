/*
 * Writes a number in hex by collecting its digits lowest first and then copying them out in
 * reverse after any zero padding.
 */
#include "serial/HexText.h"

namespace velq {

void AppendHex(std::string& out, std::uint32_t v, int digits, HexLetters letters) {
    const char* const kDigits =
        letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buf[8];
    int n = 0;
    // Runs at least once, so that 0 still gives one digit; 32 bits make at most eight, which buf
    // holds.
    do {
        buf[n++] = kDigits[v & 0x0F];
        v >>= 4;
    } while (v != 0);
    for (int pad = n; pad < digits; ++pad)
        out.push_back('0');
    while (n > 0)
        out.push_back(buf[--n]);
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
