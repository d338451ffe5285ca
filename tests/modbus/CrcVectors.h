#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serial/Bytes.h"

namespace velq::test {

struct CrcVector {
    std::string name;
    Bytes data;
    std::uint8_t crcL;
    std::uint8_t crcH;
};

inline Bytes CountingBytes(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i);
    return b;
}

// Expected CRCs were taken from libmodbus's RTU backend, and CrcCrossCheckTest
// asks libmodbus again for every row on each run. "123456789" also carries the
// published CRC-16/MODBUS check value 0x4B37 (CRC RevEng catalogue).
inline const std::vector<CrcVector>& CrcVectors() {
    static const std::vector<CrcVector> rows = {
        {"ReadOneRegisterAt0", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x84, 0x0A},
        {"DetectionProbe", {0x00, 0x03, 0x00, 0x00, 0x00, 0x05}, 0x84, 0x18},
        {"ReadCh1Station1", {0x01, 0x03, 0x00, 0x28, 0x00, 0x01}, 0x04, 0x02},
        {"ReplyCh1Value123", {0x01, 0x03, 0x02, 0x00, 0x7B}, 0xF8, 0x67},
        {"ReplyErrorMark", {0x01, 0x03, 0x02, 0xF8, 0x00}, 0xFB, 0x84},
        {"ExceptionReply", {0x01, 0x83, 0x02}, 0xC0, 0xF1},
        {"WriteSingleRegister", {0x01, 0x06, 0x00, 0x0C, 0x00, 0xC8}, 0x48, 0x5F},
        {"CheckString123456789", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x37, 0x4B},
        {"TwoZeros", {0x00, 0x00}, 0x01, 0xB0},
        {"FourOnes", {0xFF, 0xFF, 0xFF, 0xFF}, 0x01, 0xB0},
        {"WriteMultipleStation247",
         {0xF7, 0x10, 0x00, 0x30, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02},
         0x4D,
         0x63},
        {"LineControlBytes", {0x0A, 0x0D, 0x11, 0x13}, 0xDF, 0xA2},
        {"Counting254", CountingBytes(254), 0x6C, 0x57},
    };
    return rows;
}

}  // namespace velq::test
