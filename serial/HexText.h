#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace velq {

// Capitals everywhere, but where a text has always had small letters: the
// exception and function codes of velq-cli's messages, a \u escape.
enum class HexLetters { Upper, Lower };

// v in hex, zero-padded to at least digits places: AppendHex(s, 0x2A, 4) appends "002A".
void AppendHex(std::string& out, std::uint32_t v, int digits,
               HexLetters letters = HexLetters::Upper);
// The same as text: Hex(0x2A, 2) is "2A".
QString Hex(std::uint32_t v, int digits, HexLetters letters = HexLetters::Upper);
// A register or a word as messages name it: 0x0021.
QString HexWord(std::uint16_t v);

}  // namespace velq
