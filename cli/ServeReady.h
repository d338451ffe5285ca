#pragma once

namespace velq::cli {

// Tells systemd (a Type=notify service) that serve is up: the line open and
// every listener bound; and, at the end, that it is stopping. Nothing when
// not started by systemd.
void TellReady();
void TellStopping();

}  // namespace velq::cli
