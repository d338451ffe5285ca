#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "modbus/ModbusRequest.h"
#include "serial/Event.h"

namespace velq {

class ModuleCycle;
class RequestCycle;

// A read of channel values that ended, from any front end: 读取所有, the
// continuous reading, one channel's button.
struct ChannelRead {
    std::int64_t ms = 0;       // wall-clock time it ended, ms since the epoch
    std::uint8_t station = 0;  // the station that answered (a read to 0 takes any), or asked
    int first = 0;             // the first channel read (0 for CH1) ...
    int count = 0;             // ... and how many
    // The values as the module sent them (tenths, the error mark among
    // them); nothing when the read got no usable reply or an exception.
    std::optional<std::vector<std::int16_t>> values;
};

// The channels a request reads, as first channel and count; nothing for a
// request that is not a read of channel values.
std::optional<std::pair<int, int>> ChannelsOfRead(const ModbusRequest& request);

// Turns every end of a read of channel values into a ChannelRead.
class ChannelFeed {
  public:
    using WallClock = std::function<std::int64_t()>;
    ChannelFeed(RequestCycle& cycle, ModuleCycle& module);
    ~ChannelFeed();
    ChannelFeed(const ChannelFeed&) = delete;
    ChannelFeed& operator=(const ChannelFeed&) = delete;

    // The time readings are stamped with (the system's clock when none).
    void SetWallClock(WallClock clock) { m_wallClock = std::move(clock); }
    Event<const ChannelRead&>& Readings() { return m_readings; }

  private:
    std::int64_t Now() const;
    void Failed(const ModbusRequest& request);

    RequestCycle& m_cycle;
    ModuleCycle& m_module;
    WallClock m_wallClock;
    // The read of channel values on the line: a failure is its gap.
    std::optional<ModbusRequest> m_onLine;
    Event<>::Id m_sentId = 0;
    Event<>::Id m_finishedId = 0;
    Event<const ChannelRead&> m_readings;
};

}  // namespace velq
