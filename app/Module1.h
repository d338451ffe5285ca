#pragma once

namespace velq {

struct AppServices;

// The windows ask for the Song face by its Chinese name; where it is missing
// (Linux), the closest free face stands in for it. Call once, after the
// application object exists.
void InstallFontSubstitutes();

// The program entry: shows the splash and returns; the splash shows the main
// window. The services must outlive both windows.
void Main(AppServices& services);

}  // namespace velq
