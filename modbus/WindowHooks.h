#pragma once

#include <QString>
#include <functional>

namespace velq {

enum class MsgIcon { None, Information, Warning, Critical };

// What the subsystems may ask of the main window. Tests replace every one, so
// no modal box ever blocks a test and every text is checked.
struct WindowHooks {
    // Appends text and CR LF to the monitor box.
    std::function<void(const QString& text)> AddMonitorLine;
    // A modal box with an OK button; an empty title means the application title.
    std::function<void(const QString& text, const QString& title, MsgIcon icon)> MessageBox;
    // Lets pending window events run.
    std::function<void()> Yield;
};

}  // namespace velq
