#include "sim/SimModule.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "modbus/FrameCodec.h"
#include "serial/HexText.h"

namespace velq::sim {

namespace {

std::optional<int> ChannelOf(std::uint16_t address, std::uint16_t base) {
    if (address < base || address >= base + kChannels)
        return std::nullopt;
    return address - base;
}

std::uint16_t Word(const Bytes& frame, std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void PushWord(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

bool IsSensorType(std::uint16_t v) {
    return v == 0x00 || v == 0x01 || (v >= 0x10 && v <= 0x17);
}

}  // namespace

SimModule::SimModule(const ModuleConfig& config, Millis now)
    : m_config(config), m_active(config.line), m_stored(config.line), m_rng(config.seed) {
    std::uniform_real_distribution<double> period(20000.0, 90000.0);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    for (int ch = 0; ch < kChannels; ++ch) {
        m_periodMs[ch] = period(m_rng);
        m_phase[ch] = phase(m_rng);
    }
    m_temperaturePhase = phase(m_rng);
    // Starting the program is the power-up; it listens at once.
    PowerUp(now);
    m_listenFrom = now;
}

void SimModule::PowerUp(Millis now) {
    m_active = m_stored;
    m_randomId = static_cast<std::uint16_t>(m_rng() & 0xFFFF);
    m_poweredAt = now;
    m_listenFrom = now + m_config.bootMs;
}

double SimModule::InputValue(int ch, Millis now) const {
    const ChannelSettings& c = m_channels.at(ch);
    const InputRange range = RangeOfType(c.inputType).value_or(InputRange{0, 5, false});
    if (m_config.forced[ch] != ForcedInput::None)
        return ForcedValue(range, m_config.forced[ch]);
    // The converter samples slower in its slow mode; between samples the
    // value holds.
    const Millis sample = c.enable == 1 ? 500 : 100;
    const double t = static_cast<double>(now - now % sample);
    const double f = 0.5 + 0.4 * std::sin(2 * std::numbers::pi * t / m_periodMs[ch] + m_phase[ch]);
    return range.lo + f * range.Span();
}

std::optional<std::uint16_t> SimModule::Read(std::uint16_t address, std::uint8_t function,
                                             Millis now) const {
    if (auto ch = ChannelOf(address, reg::RawValue)) {
        const ChannelSettings& c = m_channels[*ch];
        if (c.enable == 0)
            return 0;
        const double x = InputValue(*ch, now);
        return function == 0x04 ? RawProtocol2(c.inputType, x) : RawProtocol1(c.inputType, x);
    }
    if (function != 0x03)
        return std::nullopt;

    switch (address) {
        case reg::Station:
            return m_stored.station;
        case reg::Baud:
            return m_stored.baudIndex;
        case reg::StopBits:
            return m_stored.stopIndex;
        case reg::Parity:
            return m_stored.parityIndex;
        case reg::RandomId:
            return m_randomId;
        case reg::SensorType:
            return m_sensorType;
        case reg::Temperature: {
            const double t = static_cast<double>(now);
            const double tenths =
                250.0 + 15.0 * std::sin(2 * std::numbers::pi * t / 600000.0 + m_temperaturePhase);
            return static_cast<std::uint16_t>(std::lround(tenths));
        }
        default:
            break;
    }
    if (auto ch = ChannelOf(address, reg::Physical)) {
        const ChannelSettings& c = m_channels[*ch];
        if (c.enable == 0)
            return kErrorMark;
        return PhysicalValue(c.inputType, InputValue(*ch, now), c.lower, c.upper);
    }
    if (auto ch = ChannelOf(address, reg::RawKestra)) {
        const ChannelSettings& c = m_channels[*ch];
        if (c.enable == 0)
            return 0;
        return RawKestra(c.inputType, InputValue(*ch, now));
    }
    if (auto ch = ChannelOf(address, reg::UpperLimit))
        return static_cast<std::uint16_t>(m_channels[*ch].upper);
    if (auto ch = ChannelOf(address, reg::LowerLimit))
        return static_cast<std::uint16_t>(m_channels[*ch].lower);
    if (auto ch = ChannelOf(address, reg::InputType))
        return m_channels[*ch].inputType;
    if (auto ch = ChannelOf(address, reg::Calibration))
        return static_cast<std::uint16_t>(m_channels[*ch].calibration);
    if (auto ch = ChannelOf(address, reg::Enable))
        return m_channels[*ch].enable;
    return std::nullopt;
}

std::uint8_t SimModule::CheckWrite(std::uint16_t address, std::uint16_t value, Millis now) const {
    const auto takes = [](bool ok) { return ok ? std::uint8_t{0} : ex::IllegalValue; };
    switch (address) {
        case reg::Station:
            return takes(value >= 1 && value <= 255);
        case reg::Baud:
            return takes(value < kModuleBauds.size());
        case reg::StopBits:
        case reg::Parity:
            return takes(value <= 2);
        case reg::SensorType:
            return takes(IsSensorType(value));
        case reg::Reboot:
            return takes(value == m_config.rebootKey);
        case reg::ResetComm:
            if (value != m_config.resetKey)
                return ex::IllegalValue;
            return now - m_poweredAt < kResetWindowMs ? 0 : ex::DeviceFailure;
        default:
            break;
    }
    if (ChannelOf(address, reg::UpperLimit) || ChannelOf(address, reg::LowerLimit))
        return 0;
    if (ChannelOf(address, reg::InputType))
        return takes(RangeOfType(value).has_value());
    if (ChannelOf(address, reg::Enable))
        return takes(value <= 2);
    if (ChannelOf(address, reg::Calibration)) {
        const auto s = static_cast<std::int16_t>(value);
        return takes(s >= -128 && s <= 127);
    }
    // Live values, the ID, the temperature and every address off the map.
    return ex::IllegalAddress;
}

bool SimModule::ApplyWrite(std::uint16_t address, std::uint16_t value) {
    switch (address) {
        case reg::Station:
            m_stored.station = value;
            return false;
        case reg::Baud:
            m_stored.baudIndex = value;
            return false;
        case reg::StopBits:
            m_stored.stopIndex = value;
            return false;
        case reg::Parity:
            m_stored.parityIndex = value;
            return false;
        case reg::SensorType:
            m_sensorType = value;
            return false;
        case reg::Reboot:
            return true;
        case reg::ResetComm:
            // Back to the factory line at once; the echo still goes out at
            // the settings the request came in at.
            m_stored = LineSettings{};
            m_active = m_stored;
            return false;
        default:
            break;
    }
    if (auto ch = ChannelOf(address, reg::UpperLimit))
        m_channels[*ch].upper = static_cast<std::int16_t>(value);
    else if (auto ch = ChannelOf(address, reg::LowerLimit))
        m_channels[*ch].lower = static_cast<std::int16_t>(value);
    else if (auto ch = ChannelOf(address, reg::InputType))
        m_channels[*ch].inputType = value;
    else if (auto ch = ChannelOf(address, reg::Enable))
        m_channels[*ch].enable = value;
    else if (auto ch = ChannelOf(address, reg::Calibration))
        m_channels[*ch].calibration = static_cast<std::int16_t>(value);
    return false;
}

Bytes SimModule::Exception(std::uint8_t function, std::uint8_t code) const {
    return WithCRC({static_cast<std::uint8_t>(m_active.station),
                    static_cast<std::uint8_t>(function | 0x80), code});
}

SimModule::Outcome SimModule::Handle(const Bytes& frame, const ObservedLine& seen, Millis now) {
    if (!Listening(now))
        return {std::nullopt, false, "not listening (restarting)"};
    if (!LineMatches(m_active, seen))
        return {std::nullopt, false,
                "line at " + Describe(seen) + ", module at " + Describe(m_active)};
    if (frame.size() < 4 || !CheckCRC(frame, static_cast<std::int16_t>(frame.size())))
        return {std::nullopt, false, "bad frame or CRC"};
    if (frame[0] != 0 && frame[0] != m_active.station)
        return {std::nullopt, false, "for station " + std::to_string(frame[0])};

    const std::uint8_t function = frame[1];
    switch (function) {
        case 0x03:
        case 0x04:
            return HandleRead(frame, function, now);
        case 0x06:
            return HandleWriteSingle(frame, now);
        case 0x10:
            return HandleWriteMultiple(frame, now);
        default:
            return {Exception(function, ex::IllegalFunction), false,
                    "function " + std::to_string(function) + " not supported"};
    }
}

SimModule::Outcome SimModule::HandleRead(const Bytes& frame, std::uint8_t function,
                                         Millis now) const {
    if (frame.size() != 8)
        return {std::nullopt, false, "malformed read"};
    const std::uint16_t first = Word(frame, 2);
    const std::uint16_t count = Word(frame, 4);
    if (count < 1 || count > 125)
        return {Exception(function, ex::IllegalValue), false, "bad register count"};
    if (first + count > 0x10000)
        return {Exception(function, ex::IllegalAddress), false, "past the last register"};

    Bytes reply{static_cast<std::uint8_t>(m_active.station), function,
                static_cast<std::uint8_t>(2 * count)};
    for (std::uint32_t a = first; a < first + count; ++a) {
        const auto v = Read(static_cast<std::uint16_t>(a), function, now);
        if (!v)
            return {Exception(function, ex::IllegalAddress), false,
                    "no register " + HexWord(static_cast<std::uint16_t>(a)).toStdString()};
        PushWord(reply, *v);
    }
    return {WithCRC(std::move(reply)), false, {}};
}

SimModule::Outcome SimModule::HandleWriteSingle(const Bytes& frame, Millis now) {
    if (frame.size() != 8)
        return {std::nullopt, false, "malformed write"};
    const std::uint16_t address = Word(frame, 2);
    const std::uint16_t value = Word(frame, 4);
    if (const std::uint8_t code = CheckWrite(address, value, now))
        return {Exception(0x06, code), false,
                "refused " + HexWord(address).toStdString() + " = " + HexWord(value).toStdString()};

    Bytes echo(frame.begin(), frame.end() - 2);
    echo[0] = static_cast<std::uint8_t>(m_active.station);
    const bool restart = ApplyWrite(address, value);
    return {WithCRC(std::move(echo)), restart, restart ? "restart" : std::string{}};
}

SimModule::Outcome SimModule::HandleWriteMultiple(const Bytes& frame, Millis now) {
    if (frame.size() < 9 || frame.size() != 9u + frame[6])
        return {std::nullopt, false, "malformed write"};
    const std::uint16_t first = Word(frame, 2);
    const std::uint16_t count = Word(frame, 4);
    if (count < 1 || count > 123 || frame[6] != 2 * count)
        return {Exception(0x10, ex::IllegalValue), false, "bad register count"};
    if (first + count > 0x10000)
        return {Exception(0x10, ex::IllegalAddress), false, "past the last register"};

    // All or nothing: check every value before storing any.
    for (std::uint16_t i = 0; i < count; ++i) {
        const auto address = static_cast<std::uint16_t>(first + i);
        const std::uint16_t value = Word(frame, 7 + 2u * i);
        if (const std::uint8_t code = CheckWrite(address, value, now))
            return {
                Exception(0x10, code), false,
                "refused " + HexWord(address).toStdString() + " = " + HexWord(value).toStdString()};
    }
    const auto station = static_cast<std::uint8_t>(m_active.station);
    bool restart = false;
    for (std::uint16_t i = 0; i < count; ++i)
        restart |= ApplyWrite(static_cast<std::uint16_t>(first + i), Word(frame, 7 + 2u * i));

    Bytes reply(frame.begin(), frame.begin() + 6);
    reply[0] = station;
    return {WithCRC(std::move(reply)), restart, restart ? "restart" : std::string{}};
}

}  // namespace velq::sim
