#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velq {

// One row of a line-setting table: the name the operator knows and the
// serial library's code for it.
struct SerialTableRow {
    std::string name;
    std::int16_t code;
};

// Filled once per process by InitSerialTables.
const std::vector<SerialTableRow>& BaudTable();
const std::vector<SerialTableRow>& ParityTable();
const std::vector<SerialTableRow>& DataBitsTable();
const std::vector<SerialTableRow>& StopBitsTable();

void InitSerialTables();
// The rate of a baud code in bits per second; 0 for a code with no row.
std::int32_t BaudRateOfCode(int code);
// Code of the first baud row whose rate equals Baudrate, or -1.
std::int16_t GetBaudCode(std::int32_t Baudrate);

}  // namespace velq
