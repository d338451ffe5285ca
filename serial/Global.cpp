/*
 * Keeps the line-setting tables in one shared object and converts between baud rates and line
 * codes. The table getters return empty tables until InitSerialTables has run; the conversions do
 * not need it.
 */
#include "serial/Global.h"

#include "serial/BaudRates.h"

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
    // A second call would otherwise append the baud rows again.
    if (t.filled)
        return;
    // Rates without a line code, such as 43000, get no row.
    for (const BaudRateRow& row : LineBaudRows())
        t.baud.push_back({std::string(row.text), row.lineCode});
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
    static constexpr auto kRows = LineBaudRows();
    // The code is the row's index: 12 gives 9600, 20 gives 0.
    if (code < 0 || code >= static_cast<int>(kRows.size()))
        return 0;
    return kRows[static_cast<std::size_t>(code)].rate;
}

std::int16_t GetBaudCode(std::int32_t Baudrate) {
    for (const BaudRateRow& row : LineBaudRows())
        if (row.rate == Baudrate)
            return row.lineCode;
    return -1;
}

}  // namespace velq
