#include "device/ExceptionName.h"

namespace velq {

std::string ExceptionName(std::uint8_t code) {
    switch (code) {
        case 0x01:
            return "非法功能";
        case 0x02:
            return "非法数据地址";
        case 0x03:
            return "非法数据值";
        case 0x04:
            return "从站设备故障";
        default:
            return {};
    }
}

}  // namespace velq
