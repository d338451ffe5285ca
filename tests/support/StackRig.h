#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/FormDefaults.h"
#include "app/WindowHooks.h"
#include "app/WindowStack.h"
#include "config/SystemSettings.h"
#include "serial/Timer.h"
#include "session/Session.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"
#include "ui_frmMain.h"

namespace velq::test {

// The window's controls, the session and the window stack as the main window
// builds them, on the scripted line and hand-driven time: the port object
// polled from its own timer and Timer1 at 300 ms, started as the window's
// load starts it. Every monitor line and message box is
// recorded, each also in one log in order ("monitor ..." / "box ...").
// Members are declared so that everything outlives what borrows it.
struct StackRig {
    struct Box {
        QString text;
        QString title;
        MsgIcon icon;
    };

    explicit StackRig(const SystemSettings& s = {}) : settings(s) {
        ui.setupUi(&window);
        ApplyFormDefaults(ui);
        hooks.AddMonitorLine = [this](const QString& line) {
            monitor.push_back(line);
            log.push_back(QStringLiteral("monitor ") + line);
        };
        hooks.MessageBox = [this](const QString& text, const QString& title, MsgIcon icon) {
            boxes.push_back({text, title, icon});
            log.push_back(QStringLiteral("box ") + text);
            // A modal box lets timers run while it is open; a test may run them here.
            if (onBox)
                onBox(text);
        };
        stack = std::make_unique<WindowStack>(ui, session, hooks);
        session.Start();
    }

    cComm& comm() { return session.comm(); }
    RequestCycle& cycle() { return session.cycle(); }
    ModuleCycle& module() { return session.module(); }
    void SetAllowMonitor(bool on) { stack->transactions.SetAllowMonitor(on); }

    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    SystemSettings settings;
    Session session{lib, vt, vt, settings};
    const Timer& timer1 = session.ReplyTimer();
    QWidget window;
    Ui::frmMain ui;
    std::vector<QString> log;
    std::vector<QString> monitor;
    std::vector<Box> boxes;
    std::function<void(const QString& text)> onBox;
    WindowHooks hooks;
    std::unique_ptr<WindowStack> stack;
};

}  // namespace velq::test
