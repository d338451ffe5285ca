#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "modbus/FrameCodec.h"
#include "serial/Bytes.h"
#include "sim/InputModel.h"
#include "sim/LineSettings.h"

namespace velq::sim {

inline constexpr int kChannels = 12;

// Register addresses of the module; a per-channel register is its base plus
// the channel index 0..11.
namespace reg {
inline constexpr std::uint16_t RawValue = 0x0000;  // function 03: protocol 1, 04: protocol 2
inline constexpr std::uint16_t Station = 0x001E;
inline constexpr std::uint16_t Baud = 0x001F;
inline constexpr std::uint16_t Temperature = 0x0020;
inline constexpr std::uint16_t RandomId = 0x0021;
inline constexpr std::uint16_t StopBits = 0x0022;
inline constexpr std::uint16_t Parity = 0x0023;
inline constexpr std::uint16_t Reboot = 0x0025;
inline constexpr std::uint16_t Physical = 0x0028;
inline constexpr std::uint16_t UpperLimit = 0x003C;
inline constexpr std::uint16_t LowerLimit = 0x0050;
inline constexpr std::uint16_t InputType = 0x00C8;
inline constexpr std::uint16_t SensorType = 0x00DC;
inline constexpr std::uint16_t ResetComm = 0x0109;
inline constexpr std::uint16_t Calibration = 0x017C;
inline constexpr std::uint16_t RawKestra = 0x0190;
inline constexpr std::uint16_t Enable = 0x0258;
}  // namespace reg

// Modbus exception codes the module answers with.
namespace ex {
inline constexpr std::uint8_t IllegalFunction = 0x01;
inline constexpr std::uint8_t IllegalAddress = 0x02;
inline constexpr std::uint8_t IllegalValue = 0x03;
inline constexpr std::uint8_t DeviceFailure = 0x04;
}  // namespace ex

// The reset key is taken only this long after power-up.
inline constexpr Millis kResetWindowMs = 2000;

struct ModuleConfig {
    LineSettings line;
    std::uint16_t rebootKey = 0;
    std::uint16_t resetKey = 0;
    // Silence after a restart or power cycle before the module listens again.
    Millis bootMs = 200;
    std::uint32_t seed = 1;
    std::array<ForcedInput, kChannels> forced{};
};

struct ChannelSettings {
    std::uint16_t inputType = type::V0_5;
    std::uint16_t enable = 2;  // 0 off, 1 slow, 2 fast
    std::int16_t upper = 1000;
    std::int16_t lower = 0;
    std::int16_t calibration = 0;
};

// The module itself: its registers, its live inputs and how it answers a
// request frame. No I/O and no clock of its own: every call says what time it
// is, so tests can walk it through restarts and the reset window.
class SimModule {
  public:
    explicit SimModule(const ModuleConfig& config, Millis now = 0);

    struct Outcome {
        std::optional<Bytes> reply;  // nothing: the module stays silent
        bool restart = false;        // restart once the reply is out
        std::string note;            // why it is silent, or what it did
    };
    // A whole request frame, CRC included, as heard on a line whose settings
    // were seen as `seen`.
    Outcome Handle(const Bytes& frame, const ObservedLine& seen, Millis now);

    // Restart or power cycle at `now`: the stored line settings take effect,
    // a new random ID is drawn, and the reset window opens again. The module
    // listens from `now` + bootMs.
    void PowerUp(Millis now);
    bool Listening(Millis now) const { return now >= m_listenFrom; }
    Millis ListenFrom() const { return m_listenFrom; }

    // The settings the module answers at, and those it will take at restart.
    const LineSettings& Active() const { return m_active; }
    const LineSettings& Stored() const { return m_stored; }
    const ChannelSettings& Channel(int ch) const { return m_channels.at(ch); }

    // One register as functions 03 (holding) or 04 (input) read it; nothing
    // when the address is not readable that way.
    std::optional<std::uint16_t> Read(std::uint16_t address, std::uint8_t function,
                                      Millis now) const;
    // Input on channel ch in volts or milliamperes at `now`.
    double InputValue(int ch, Millis now) const;

  private:
    // 0 when the value may be written, else the exception code.
    std::uint8_t CheckWrite(std::uint16_t address, std::uint16_t value, Millis now) const;
    // Stores a checked value; true when it asks for a restart.
    bool ApplyWrite(std::uint16_t address, std::uint16_t value);

    Outcome HandleRead(const Bytes& frame, std::uint8_t function, Millis now) const;
    Outcome HandleWriteSingle(const Bytes& frame, Millis now);
    Outcome HandleWriteMultiple(const Bytes& frame, Millis now);
    Bytes Exception(std::uint8_t function, std::uint8_t code) const;

    ModuleConfig m_config;
    LineSettings m_active;
    LineSettings m_stored;
    std::array<ChannelSettings, kChannels> m_channels{};
    std::uint16_t m_sensorType = 0x00;
    std::uint16_t m_randomId = 0;
    Millis m_poweredAt = 0;
    Millis m_listenFrom = 0;
    std::mt19937 m_rng;
    // Each channel's bench signal: period and phase of a slow sine.
    std::array<double, kChannels> m_periodMs{};
    std::array<double, kChannels> m_phase{};
    double m_temperaturePhase = 0;
};

}  // namespace velq::sim
