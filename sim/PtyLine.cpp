/*
 * Opens a pseudo-terminal pair and holds both ends: the master is the one handed out for the
 * module's traffic, the far side is kept to read the settings its user applied. Open creates the
 * pair, makes both ends raw and then sets the speed; a failure at any step closes what was opened.
 */
#include "sim/PtyLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velq::sim {

namespace {

bool MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

bool PtyLine::Open(const LineSettings& initial, std::string& error) {
    const auto fail = [&](const char* what) {
        // The message is built before Close, whose calls may change errno.
        error = std::string(what) + ": " + std::strerror(errno);
        Close();
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return fail("cannot open a pseudo-terminal");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return fail("cannot unlock it");
    const char* name = ptsname(m_master);
    if (!name)
        return fail("cannot name it");
    // Copied at once, as ptsname may reuse its buffer on the next call.
    m_farPath = name;
    m_far = open(m_farPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_far < 0)
        return fail("cannot open its far side");
    if (!MakeRaw(m_master) || !MakeRaw(m_far))
        return fail("cannot make it raw");
    if (!WriteLineSpeed(m_far, BaudRate(initial), initial.stopIndex != 0))
        return fail("cannot set its speed");
    return true;
}

void PtyLine::Close() {
    if (m_far >= 0)
        close(m_far);
    if (m_master >= 0)
        close(m_master);
    // With both at -1 a second Close, such as the destructor's after a failed Open, closes
    // nothing.
    m_far = m_master = -1;
}

ObservedLine PtyLine::Observe() const {
    // The far side's settings are what the program applied; on Linux the
    // master reports them too, but the far descriptor says it everywhere.
    return ReadLineSpeed(m_far).value_or(ObservedLine{});
}

}  // namespace velq::sim
