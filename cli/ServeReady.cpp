/*
 * Sends both state changes through sd_notify and ignores what it returns.
 */
#include "cli/ServeReady.h"

#include <systemd/sd-daemon.h>

namespace velq::cli {

void TellReady() {
    sd_notify(0, "READY=1\nSTATUS=polling and serving");
}

void TellStopping() {
    sd_notify(0, "STOPPING=1");
}

}  // namespace velq::cli
