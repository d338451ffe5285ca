#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "modbus/BusFramer.h"
#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

namespace velq {

// Which words a heard text is in: the chosen language for what is shown,
// the Chinese for the files that keep the rows (the listening window's CSV).
enum class HeardWords { Chosen, Chinese };

// What a request reads or writes, as the window's captions name it:
// "CH3", "CH1–CH12", "CH3 上限", "站地址"; registers by number otherwise.
QString RegisterSubject(const ModbusRequest& request, HeardWords words = HeardWords::Chosen);

// One register word in the module's words: "41.2" or "错误" for a channel,
// "80.0" for a limit, "9600" for the baud index, "4~20mA" for an input type;
// a register the module does not define, or a value outside its list, as
// the raw word ("0x1234").
QString RegisterWordText(std::uint16_t address, std::uint16_t word,
                         HeardWords words = HeardWords::Chosen);

// "读取 CH1–CH12", "写 CH3 上限".
QString AskedText(const ModbusRequest& request, HeardWords words = HeardWords::Chosen);
// What came back for request: the words read, the value written, or the
// exception by name.
QString AnsweredText(const ModbusRequest& request, const Bytes& reply,
                     HeardWords words = HeardWords::Chosen);

// One heard event as a row: the time is the caller's to format.
struct HeardRow {
    std::int64_t atUs = 0;       // the request's first byte, or the frame's
    std::optional<int> station;  // none for noise
    QString kind;  // "应答", "异常", "无应答", "广播", "校验错误", "无请求", "噪声"
    QString asked;
    QString answered;
    std::optional<double> replyMs;  // pairs only
    bool split = false;             // a frame of it came in pieces
};
HeardRow RowOf(const HeardEvent& event, HeardWords words = HeardWords::Chosen);

}  // namespace velq
