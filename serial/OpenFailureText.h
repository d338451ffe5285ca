#pragma once

#include <QString>

#include "serial/cComm.h"

namespace velq {

// Why a port did not open, as the operator reads it after "打开COMn失败: "
// (or, for a network port, after "连接失败: host:port: ").
// The window and velq-cli both say it so.
QString OpenFailureText(cComm::OpenFault fault, const QString& baudText);

}  // namespace velq
