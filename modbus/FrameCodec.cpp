/*
 * Computes and checks the CRC that closes a Modbus frame, and converts bytes to hex text and back.
 * GetCRC, WithCRC and CheckCRC share Crc16, so building and checking cannot drift apart. GetCRC
 * clamps a count that does not fit the array, while CheckCRC refuses it. Parsing is all or
 * nothing: one bad piece discards the bytes read so far.
 */
#include "modbus/FrameCodec.h"

#include <algorithm>

#include "serial/HexText.h"

namespace velq {

namespace {

// How many leading bytes a count may cover: never more than the array holds.
std::size_t Covered(const Bytes& data, std::int16_t nums) {
    // Negative counts must stop here, as the cast below would turn them into huge sizes.
    if (nums <= 0)
        return 0;
    return std::min(data.size(), static_cast<std::size_t>(nums));
}

// The bitwise, low-bit-first form of the CRC. The low bit is saved before the shift because it
// decides whether the polynomial is applied. No bytes at all give 0xFFFF.
std::uint16_t Crc16(const std::uint8_t* p, std::size_t n) {
    std::uint16_t reg = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        reg ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool low = (reg & 1u) != 0;
            reg >>= 1;
            if (low)
                reg ^= 0xA001;
        }
    }
    return reg;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

void GetCRC(const Bytes& Data, std::int16_t Nums, std::uint8_t& crcL, std::uint8_t& crcH) {
    const std::uint16_t reg = Crc16(Data.data(), Covered(Data, Nums));
    // For the nine ASCII characters 123456789 the register ends at 0x4B37, so crcL is 0x37 and
    // crcH is 0x4B.
    crcL = static_cast<std::uint8_t>(reg % 256);
    crcH = static_cast<std::uint8_t>(reg / 256);
}

Bytes WithCRC(Bytes body) {
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    // Covered() caps the count; no frame we build comes near 32767 bytes.
    GetCRC(body, static_cast<std::int16_t>(std::min<std::size_t>(body.size(), 32767)), crcL, crcH);
    body.push_back(crcL);
    body.push_back(crcH);
    return body;
}

bool CheckCRC(const Bytes& Data, std::int16_t Nums) {
    // Two CRC bytes need at least one byte before them. This also keeps zero and negative counts
    // away from the casts and from n - 2.
    if (Nums < 3)
        return false;
    // A count beyond the array cannot describe a frame it holds.
    if (static_cast<std::size_t>(Nums) > Data.size())
        return false;
    const std::size_t n = static_cast<std::size_t>(Nums);
    const std::uint16_t reg = Crc16(Data.data(), n - 2);
    return Data[n - 2] == static_cast<std::uint8_t>(reg % 256) &&
           Data[n - 1] == static_cast<std::uint8_t>(reg / 256);
}

std::string GetHEXString(const Bytes& bData) {
    std::string out;
    if (bData.empty())
        return out;
    out.reserve(bData.size() * 3);
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i)
            out.push_back(' ');
        AppendHex(out, bData[i], 2);
    }
    return out;
}

std::optional<Bytes> GetByteArrForHexString(std::string_view inHexString,
                                            std::string_view Delimiter) {
    const std::size_t first = inHexString.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::size_t last = inHexString.find_last_not_of(' ');
    std::string_view text = inHexString.substr(first, last - first + 1);
    if (Delimiter.empty())
        return std::nullopt;

    Bytes out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t next = text.find(Delimiter, pos);
        const std::string_view piece =
            text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        // A delimiter at either end or two in a row leaves an empty piece, so with a single space
        // as delimiter "01  03" is refused.
        if (piece.empty())
            return std::nullopt;
        unsigned value = 0;
        for (const char c : piece) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            // The value is limited, not the number of digits: "0028" gives 0x28, while "128"
            // reaches 0x12 and then 0x128, which is over 0xFF and fails.
            value = value * 16 + static_cast<unsigned>(d);
            if (value > 0xFF)
                return std::nullopt;  // also stops long runs of digits early
        }
        if (out.size() >= 32767)
            return std::nullopt;  // longer than any frame the codec takes
        out.push_back(static_cast<std::uint8_t>(value));
        if (next == std::string_view::npos)
            break;
        pos = next + Delimiter.size();
    }
    return out;
}

}  // namespace velq
