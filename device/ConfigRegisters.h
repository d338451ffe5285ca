#pragma once

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

#include "device/ConfigModel.h"
#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

namespace velq {

// The configuration in the module's registers: the reads that fetch it, the
// writes that restore it and what became of them.

// Register values by address, as reads fill them.
using RegisterImage = std::map<std::uint16_t, std::uint16_t>;

// The reads that fetch a whole configuration: the line block, then each
// per-channel group, then the sensor type.
std::vector<ModbusRequest> ConfigReads(std::uint8_t station);
// Puts the values of a read's reply (a data reply with its CRC already
// checked) into the image; false when the reply does not carry the count
// the read asked for.
bool StoreReadReply(const ModbusRequest& read, const Bytes& reply, RegisterImage& image);
void StoreReadValues(const ModbusRequest& read, const std::vector<std::uint16_t>& values,
                     RegisterImage& image);
// A configuration from a full image, or the first register whose value the
// configuration cannot hold.
std::variant<ModuleConfig, ConfigRefusal> ConfigFromRegisters(const RegisterImage& image);

struct ConfigDifference {
    FieldRef field;
    QString now;   // as the module has it
    QString next;  // as the file has it
};
// Every field that differs, in write order.
std::vector<ConfigDifference> DiffConfigs(const ModuleConfig& now, const ModuleConfig& next);

struct ConfigWrite {
    FieldRef field;
    ModbusRequest request;  // function 06 of the field's register
};
// The writes that turn `now` into `next`, only where they differ: channels,
// sensor type, then the line settings when withLine is set.
std::vector<ConfigWrite> RestoreWrites(std::uint8_t station, const ModuleConfig& now,
                                       const ModuleConfig& next, bool withLine);
// The reads of ConfigReads that cover the registers written.
std::vector<ModbusRequest> ReadBackReads(std::uint8_t station,
                                         const std::vector<ConfigWrite>& writes);
// The writes whose register does not read back the value written.
std::vector<ConfigWrite> UnconfirmedWrites(const std::vector<ConfigWrite>& writes,
                                           const RegisterImage& readBack);

// What became of each write of a restore. A write that went out and got no
// answer (none, a damaged one, one that never ended) may have taken; only a
// refusal (an exception reply) or a write never sent is known not to have.
struct RestoreReport {
    std::vector<ConfigWrite> confirmed;    // echoed and read back as written
    std::vector<ConfigWrite> unconfirmed;  // echoed, the read-back did not show it
    std::vector<ConfigWrite> unanswered;   // sent without an answer: it may have taken
    std::vector<ConfigWrite> notWritten;   // refused, or never sent
};
// `echoed` writes from the first were answered; the `nextUnanswered` after
// them (one, or a block written in one request) went out without an answer. `readBack` holds what
// was read back, nothing where the read-back failed.
RestoreReport SortRestore(const std::vector<ConfigWrite>& writes, std::size_t echoed,
                          std::size_t nextUnanswered, const RegisterImage& readBack);

}  // namespace velq
