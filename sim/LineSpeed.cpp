// Speeds of a terminal by number. Linux's termios2 carries any rate (43000
// and 56000 have no B-constant), but its header cannot share a file with
// <termios.h>.
#include <cstdint>
#include <optional>

#include "sim/LineSettings.h"

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>
#else
#include <termios.h>
#endif

namespace velq::sim {

std::optional<ObservedLine> ReadLineSpeed(int fd) {
#if defined(__linux__)
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return std::nullopt;
    return ObservedLine{static_cast<std::int64_t>(t.c_ospeed), (t.c_cflag & CSTOPB) != 0};
#else
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return std::nullopt;
    return ObservedLine{static_cast<std::int64_t>(cfgetospeed(&t)), (t.c_cflag & CSTOPB) != 0};
#endif
}

bool WriteLineSpeed(int fd, std::int64_t baud, bool twoStopBits) {
#if defined(__linux__)
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    // A standard rate keeps its B-constant, so that tools reading the
    // settings back the classic way still see it.
    static const struct {
        std::int64_t rate;
        unsigned code;
    } kStandard[] = {{300, B300},     {600, B600},      {1200, B1200},   {2400, B2400},
                     {4800, B4800},   {9600, B9600},    {19200, B19200}, {38400, B38400},
                     {57600, B57600}, {115200, B115200}};
    unsigned code = BOTHER;
    for (const auto& s : kStandard)
        if (s.rate == baud)
            code = s.code;
    // Input speed 0 in CIBAUD: the same as the output speed.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSTOPB);
    t.c_cflag |= code | (twoStopBits ? CSTOPB : 0);
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &t) == 0;
#else
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfsetspeed(&t, static_cast<speed_t>(baud));  // BSDs take the rate itself
    t.c_cflag = twoStopBits ? (t.c_cflag | CSTOPB) : (t.c_cflag & ~CSTOPB);
    return tcsetattr(fd, TCSANOW, &t) == 0;
#endif
}

}  // namespace velq::sim
