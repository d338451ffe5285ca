#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "serial/Bytes.h"
#include "sim/LineSettings.h"

namespace velq::sim {

// The module's side of a pseudo-terminal. We keep a descriptor of the far
// side open for the whole run: the kernel keeps the far side's settings only
// while it is open, and a master whose far side is closed reads as an error
// instead of waiting.
class PtyLine {
  public:
    PtyLine() = default;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;
    ~PtyLine() { Close(); }

    // Opens the terminal pair, raw, at the module's speed and stop bits so
    // that a user who applies nothing still matches.
    bool Open(const LineSettings& initial, std::string& error);
    void Close();

    int Fd() const { return m_master; }
    const std::string& FarPath() const { return m_farPath; }
    // Speed and stop bits as the program on the far side applied them.
    ObservedLine Observe() const;

  private:
    int m_master = -1;
    int m_far = -1;
    std::string m_farPath;
};

// In their own file: the kernel's termios2 (any speed) clashes with <termios.h>.
std::optional<ObservedLine> ReadLineSpeed(int fd);
bool WriteLineSpeed(int fd, std::int64_t baud, bool twoStopBits);

}  // namespace velq::sim
