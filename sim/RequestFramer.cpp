#include "sim/RequestFramer.h"

namespace velq::sim {

std::size_t ExpectedRequestLength(const Bytes& buffer) {
    if (buffer.size() < 2)
        return 0;
    switch (buffer[1]) {
        case 0x03:
        case 0x04:
        case 0x06:
            return 8;
        case 0x10:
            return buffer.size() < 7 ? 0 : 9u + buffer[6];
        default:
            return 0;
    }
}

}  // namespace velq::sim
