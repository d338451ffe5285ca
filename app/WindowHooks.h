#pragma once

#include <QString>
#include <functional>

#include "device/MessageIcon.h"

namespace velq {

// What the window's adapters may ask of the main window. Tests replace every
// one, so no modal box ever blocks a test and every text is checked.
struct WindowHooks {
    // Appends text and CR LF to the monitor box.
    std::function<void(const QString& text)> AddMonitorLine;
    // A modal box with an OK button; an empty title means the application title.
    std::function<void(const QString& text, const QString& title, MsgIcon icon)> MessageBox;
};

}  // namespace velq
