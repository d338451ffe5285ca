#include "serial/OpenFailureText.h"

namespace velq {

QString OpenFailureText(cComm::OpenFault fault, const QString& baudText) {
    switch (fault) {
        case cComm::OpenFault::NoSuchPort:
            return QStringLiteral("串口不存在");
        case cComm::OpenFault::PortBusy:
            return QStringLiteral("串口被占用");
        case cComm::OpenFault::NoPermission:
            return QStringLiteral("没有权限, 请将用户加入 dialout 组后重新登录");
        case cComm::OpenFault::BadBaudRate:
            return QStringLiteral("不支持的波特率 ") + baudText;
        case cComm::OpenFault::ConnectRefused:
            return QStringLiteral("拒绝连接");
        case cComm::OpenFault::ConnectTimeout:
            return QStringLiteral("超时");
        case cComm::OpenFault::HostNotFound:
            return QStringLiteral("无法解析主机");
        case cComm::OpenFault::NetworkUnreachable:
            return QStringLiteral("网络不可达");
        case cComm::OpenFault::BadSetting:
        case cComm::OpenFault::None:
            break;
    }
    return QStringLiteral("参数无效");
}

}  // namespace velq
