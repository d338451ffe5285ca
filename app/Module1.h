#pragma once

namespace velq {

struct AppServices;

// Set by Main before the splash shows; cleared when the main window is shown.
// Every activation of the splash copies it into the splash timer's enabled state.
extern bool SplashPending;

// The program entry: shows the splash and returns; the splash shows the main
// window. The services must outlive both windows.
void Main(AppServices& services);

}  // namespace velq
