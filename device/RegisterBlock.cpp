/*
 * Cuts register words out of a reply frame, either strictly, where size, function and byte count
 * must all fit the read, or by position, where the whole words before the CRC are taken up to a
 * limit.
 */
#include "device/RegisterBlock.h"

namespace velq {

namespace {

constexpr std::size_t kFirstData = 3;  // station, function, byte count
constexpr std::size_t kCrcBytes = 2;

std::uint16_t WordAt(const Bytes& reply, std::size_t at) {
    return static_cast<std::uint16_t>(reply[at] << 8 | reply[at + 1]);
}

}  // namespace

std::optional<std::vector<std::uint16_t>> BlockWords(const ModbusRequest& read,
                                                     const Bytes& reply) {
    if (read.function != 0x03 && read.function != 0x04)
        return std::nullopt;
    const std::size_t bytes = 2u * read.count;
    // The size is tested first, so reply[1] and reply[2] exist when they are read; 2 registers
    // need 3 + 4 + 2 = 9 bytes.
    if (reply.size() != kFirstData + bytes + kCrcBytes || reply[1] != read.function ||
        reply[2] != bytes)
        return std::nullopt;
    std::vector<std::uint16_t> words;
    words.reserve(read.count);
    for (std::size_t i = 0; i < read.count; ++i)
        words.push_back(WordAt(reply, kFirstData + 2 * i));
    return words;
}

std::vector<std::uint16_t> WordsByPosition(const Bytes& reply, std::size_t most) {
    std::vector<std::uint16_t> words;
    // Keeps the unsigned subtraction below from wrapping on a short frame.
    if (reply.size() < kFirstData + kCrcBytes)
        return words;
    const std::size_t data = reply.size() - kCrcBytes - kFirstData;
    // Both bytes of a word must lie in the data: 5 data bytes give two words.
    for (std::size_t i = 0; i < most && 2 * i + 1 < data; ++i)
        words.push_back(WordAt(reply, kFirstData + 2 * i));
    return words;
}

}  // namespace velq
