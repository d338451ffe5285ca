#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "serial/BaudRates.h"
#include "serial/Global.h"

using namespace velq;

namespace {

std::vector<std::pair<std::string, int>> Rows(const std::vector<SerialTableRow>& table) {
    std::vector<std::pair<std::string, int>> rows;
    for (const auto& r : table)
        rows.emplace_back(r.name, r.code);
    return rows;
}

}  // namespace

TEST(SerialTables, FilledOnceWithTheLibraryCodes) {
    InitSerialTables();
    InitSerialTables();  // a second fill must not append rows
    const std::vector<std::pair<std::string, int>> baud = {
        {"50", 0},     {"75", 1},      {"110", 2},     {"134", 3},     {"150", 4},
        {"300", 5},    {"600", 6},     {"1200", 7},    {"1800", 8},    {"2400", 9},
        {"4800", 10},  {"7200", 11},   {"9600", 12},   {"19200", 13},  {"38400", 14},
        {"57600", 15}, {"115200", 16}, {"230400", 17}, {"460800", 18}, {"921600", 19}};
    EXPECT_EQ(Rows(BaudTable()), baud);
    EXPECT_EQ(Rows(ParityTable()),
              (std::vector<std::pair<std::string, int>>{
                  {"None", 0}, {"Even", 24}, {"Odd", 8}, {"Mark", 40}, {"Space", 56}}));
    EXPECT_EQ(Rows(DataBitsTable()),
              (std::vector<std::pair<std::string, int>>{{"5", 0}, {"6", 1}, {"7", 2}, {"8", 3}}));
    EXPECT_EQ(Rows(StopBitsTable()),
              (std::vector<std::pair<std::string, int>>{{"1", 0}, {"2", 4}}));
}

TEST(SerialTables, GetBaudCodeFindsOnlyExactRates) {
    InitSerialTables();
    const std::pair<int, int> cases[] = {
        {50, 0},     {134, 3},    {9600, 12}, {921600, 19}, {43000, -1}, {56000, -1},
        {14400, -1}, {96000, -1}, {0, -1},    {-9600, -1},  {960, -1},
    };
    for (const auto& [rate, code] : cases)
        EXPECT_EQ(GetBaudCode(rate), code) << rate;
}

// The one rate table behind the line codes and the module's list: each rate
// says its own text, and the codes and indexes run in rate order without gaps,
// so that a row added or moved cannot shift every rate after it.
TEST(SerialTables, EveryRateAgreesWithItsTextLineCodeAndModuleIndex) {
    InitSerialTables();
    int nextCode = 0;
    int nextIndex = 0;
    std::int32_t previous = 0;
    for (const BaudRateRow& row : kBaudRates) {
        SCOPED_TRACE(row.rate);
        EXPECT_GT(row.rate, previous);
        previous = row.rate;
        EXPECT_EQ(row.text, std::to_string(row.rate));
        if (row.lineCode >= 0) {
            EXPECT_EQ(row.lineCode, nextCode++);
            EXPECT_EQ(BaudRateOfCode(row.lineCode), row.rate);
        }
        EXPECT_EQ(GetBaudCode(row.rate), row.lineCode);
        if (row.moduleIndex >= 0) {
            EXPECT_EQ(row.moduleIndex, nextIndex++);
            EXPECT_EQ(ModuleBaudRows()[static_cast<std::size_t>(row.moduleIndex)].rate, row.rate);
        }
        EXPECT_EQ(ModuleBaudIndexOf(row.rate), row.moduleIndex);
    }
    EXPECT_EQ(static_cast<std::size_t>(nextCode), BaudTable().size());
    EXPECT_EQ(BaudRateOfCode(nextCode), 0);
    // The module's twelve, 43000 at 8, and the one the PC side skips has no line code.
    EXPECT_EQ(nextIndex, 12);
    EXPECT_EQ(ModuleBaudIndexOf(43000), 8);
    EXPECT_EQ(GetBaudCode(kRateThePcSkips), -1);
}
