#pragma once

#include <cstddef>
#include <vector>

#include "device/ConfigRegisters.h"
#include "modbus/ModbusRequest.h"

namespace velq {

// One request of a configuration write and the writes it carries, from
// writes[first] on.
struct WriteStep {
    ModbusRequest request;
    std::size_t first = 0;
    std::size_t count = 1;
};

// The requests that carry writes: all twelve channels of a block the module
// takes in one function 10 write go as one request, first; every other
// write on its own, in order. writes is put in the order the steps carry them.
std::vector<WriteStep> PlanWrites(std::vector<ConfigWrite>& writes);

}  // namespace velq
