#include "session/WritePlan.h"

#include <utility>

#include "device/RegisterMap.h"

namespace velq {

namespace {

// The blocks of registers the module takes in one function 10 write, the
// ones its "set all CH" buttons write: the type and the enable of all twelve
// channels.
constexpr ConfigField kBlockFields[] = {ConfigField::InputType, ConfigField::InputEnable};

}  // namespace

std::vector<WriteStep> PlanWrites(std::vector<ConfigWrite>& writes) {
    std::vector<ConfigWrite> ordered;
    std::vector<WriteStep> steps;
    std::vector<bool> taken(writes.size(), false);
    for (const ConfigField kind : kBlockFields) {
        std::vector<std::size_t> block;
        for (std::size_t i = 0; i < writes.size(); ++i)
            if (writes[i].field.field == kind)
                block.push_back(i);
        if (block.size() != static_cast<std::size_t>(kChannelCount))
            continue;
        // Channel by channel, on consecutive registers, each a one-register write.
        const ModbusRequest& first = writes[block[0]].request;
        bool whole = true;
        ModbusRequest request{first.station, 0x10, first.address, kChannelCount, {}};
        for (std::size_t ch = 0; ch < block.size(); ++ch) {
            const ConfigWrite& w = writes[block[ch]];
            whole = whole && w.field.channel == static_cast<int>(ch) &&
                    w.request.function == 0x06 && w.request.values.size() == 1 &&
                    w.request.station == first.station && w.request.address == first.address + ch;
            if (whole)
                request.values.push_back(w.request.values[0]);
        }
        if (!whole)
            continue;
        steps.push_back({request, ordered.size(), block.size()});
        for (const std::size_t i : block) {
            ordered.push_back(writes[i]);
            taken[i] = true;
        }
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (taken[i])
            continue;
        steps.push_back({writes[i].request, ordered.size(), 1});
        ordered.push_back(writes[i]);
    }
    writes = std::move(ordered);
    return steps;
}
}  // namespace velq
