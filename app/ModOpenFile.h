#pragma once

#include <QString>

namespace velq {

struct AppServices;

// Show command for a window that opens without taking the activation.
inline constexpr int SW_SHOWNOACTIVATE = 4;

// Opens a document in the user's program for it. Only an http or https
// address is opened, through the desktop's URL handler and never through a
// shell; anything else is ignored, as is a failure to open. The directory and
// the show command have no meaning for a web address and are not used.
void ShellOpenDocument(const AppServices& services, const QString& document,
                       const QString& directory = QString(), int showCommand = SW_SHOWNOACTIVATE);

}  // namespace velq
