/*
 * Maps the reason for a failed open to a translated message for the operator.
 */
#include "serial/OpenFailureText.h"

#include <QCoreApplication>

namespace velq {

// baudText goes into the message for BadBaudRate alone; the other reasons ignore it.
QString OpenFailureText(cComm::OpenFault fault, const QString& baudText) {
    switch (fault) {
        case cComm::OpenFault::NoSuchPort:
            return QCoreApplication::translate("OpenFailureText", "串口不存在");
        case cComm::OpenFault::PortBusy:
            return QCoreApplication::translate("OpenFailureText", "串口被占用");
        case cComm::OpenFault::NoPermission:
            return QCoreApplication::translate("OpenFailureText",
                                               "没有权限, 请将用户加入 dialout 组后重新登录");
        case cComm::OpenFault::BadBaudRate:
            return QCoreApplication::translate("OpenFailureText", "不支持的波特率 %1")
                .arg(baudText);
        case cComm::OpenFault::ConnectRefused:
            return QCoreApplication::translate("OpenFailureText", "拒绝连接");
        case cComm::OpenFault::ConnectTimeout:
            return QCoreApplication::translate("OpenFailureText", "超时");
        case cComm::OpenFault::HostNotFound:
            return QCoreApplication::translate("OpenFailureText", "无法解析主机");
        case cComm::OpenFault::NetworkUnreachable:
            return QCoreApplication::translate("OpenFailureText", "网络不可达");
        // These two have no text of their own and share the general one after the switch. With no
        // default label, a compiler that checks switches over enums can point out a reason added
        // later without a case.
        case cComm::OpenFault::BadSetting:
        case cComm::OpenFault::None:
            break;
    }
    return QCoreApplication::translate("OpenFailureText", "参数无效");
}

}  // namespace velq
