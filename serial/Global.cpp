#include "serial/Global.h"

#include <charconv>

namespace velq {

namespace {

struct Tables {
    bool filled = false;
    std::vector<SerialTableRow> baud, parity, dataBits, stopBits;
};

Tables& T() {
    static Tables tables;
    return tables;
}

}  // namespace

void InitSerialTables() {
    Tables& t = T();
    if (t.filled)
        return;
    static const char* const kRates[] = {
        "50",   "75",   "110",  "134",   "150",   "300",   "600",    "1200",   "1800",   "2400",
        "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    for (std::int16_t i = 0; i < 20; ++i)
        t.baud.push_back({kRates[i], i});
    t.parity = {{"None", 0}, {"Even", 24}, {"Odd", 8}, {"Mark", 40}, {"Space", 56}};
    t.dataBits = {{"5", 0}, {"6", 1}, {"7", 2}, {"8", 3}};
    t.stopBits = {{"1", 0}, {"2", 4}};
    t.filled = true;
}

const std::vector<SerialTableRow>& BaudTable() {
    return T().baud;
}
const std::vector<SerialTableRow>& ParityTable() {
    return T().parity;
}
const std::vector<SerialTableRow>& DataBitsTable() {
    return T().dataBits;
}
const std::vector<SerialTableRow>& StopBitsTable() {
    return T().stopBits;
}

std::int32_t BaudRateOfCode(int code) {
    const auto& table = T().baud;
    if (code < 0 || code >= static_cast<int>(table.size()))
        return 0;
    const std::string& name = table[static_cast<std::size_t>(code)].name;
    std::int32_t rate = 0;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data(), end, rate);
    return ec == std::errc() && p == end ? rate : 0;
}

std::int16_t GetBaudCode(std::int32_t Baudrate) {
    for (const auto& row : T().baud) {
        if (BaudRateOfCode(row.code) == Baudrate)
            return row.code;
    }
    return -1;
}

}  // namespace velq
