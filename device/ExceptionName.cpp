#include "device/ExceptionName.h"

#include <QCoreApplication>

namespace velq {

const char* ExceptionSourceName(std::uint8_t code) {
    switch (code) {
        case 0x01:
            return QT_TRANSLATE_NOOP("ExceptionName", "非法功能");
        case 0x02:
            return QT_TRANSLATE_NOOP("ExceptionName", "非法数据地址");
        case 0x03:
            return QT_TRANSLATE_NOOP("ExceptionName", "非法数据值");
        case 0x04:
            return QT_TRANSLATE_NOOP("ExceptionName", "从站设备故障");
        case 0x05:
            return QT_TRANSLATE_NOOP("ExceptionName", "已确认, 正在处理");
        case 0x06:
            return QT_TRANSLATE_NOOP("ExceptionName", "从站设备忙");
        // Dropped from later editions of the protocol, still sent by older devices.
        case 0x07:
            return QT_TRANSLATE_NOOP("ExceptionName", "否定确认");
        case 0x08:
            return QT_TRANSLATE_NOOP("ExceptionName", "存储奇偶校验错误");
        case 0x0A:
            return QT_TRANSLATE_NOOP("ExceptionName", "网关路径不可用");
        case 0x0B:
            return QT_TRANSLATE_NOOP("ExceptionName", "网关目标设备无响应");
        default:
            return QT_TRANSLATE_NOOP("ExceptionName", "未定义的异常码");
    }
}

std::string ExceptionName(std::uint8_t code) {
    return QCoreApplication::translate("ExceptionName", ExceptionSourceName(code)).toStdString();
}

}  // namespace velq
