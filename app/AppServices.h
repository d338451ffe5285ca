#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/WindowHooks.h"
#include "config/SystemSettings.h"
#include "serial/Clock.h"
#include "serial/PComm.h"
#include "serial/PortFacts.h"
#include "serial/Timer.h"

class QDialog;

namespace velq {
class NetworkPorts;
}
class QSettings;

namespace velq {

// Everything the windows take from the outside world. The program fills it
// with the real serial backend, clock, QTimer scheduler and QSettings; tests
// with the scripted backend, VirtualTime and a private settings file.
struct AppServices {
    PComm* serial = nullptr;
    // The network ports the operator listed, which `serial` reaches by the
    // numbers after COM100; none when the program has no network backend.
    NetworkPorts* networkPorts = nullptr;
    const Clock* clock = nullptr;
    TimerScheduler* timers = nullptr;
    QSettings* store = nullptr;
    // Said once in the monitor when the window loads: what became of a
    // settings file that could not be read. Empty when there is nothing to say.
    QString settingsNotice;
    SystemSettings system;
    // Modal box; replaced in tests. Empty means QMessageBox.
    std::function<void(const QString& text, const QString& title, MsgIcon icon)> messageBox;
    // Opens a web address in the user's program for it. Empty means QDesktopServices.
    std::function<bool(const QUrl& url)> openUrl;
    // Runs a dialog modally and returns its result; tests fill and answer it
    // instead. Empty means QDialog::exec.
    std::function<int(QDialog& dialog)> execDialog;
    // The file to save to or to open; an empty name means the operator
    // cancelled. Empty means QFileDialog.
    std::function<QString(const QString& caption, const QString& suggested, const QString& filter)>
        saveFileName;
    // `suggested` is the folder to start in and the file's name; `folder`
    // the folder to start in.
    std::function<QString(const QString& caption, const QString& folder, const QString& filter)>
        openFileName;
    // What the system knows of the device behind each port, for the port
    // list's tooltips. Empty means no tooltips.
    std::function<std::vector<PortFacts>(const std::vector<int>& ports)> describePorts;
    // The serial numbers of the USB adapters behind the port numbers, to find
    // a replugged adapter under another number. Empty means the system's list.
    std::function<std::map<int, std::string>()> adapterSerials;
    // The wall clock for time stamps. Empty means QDateTime::currentDateTime.
    std::function<QDateTime()> now;
};

}  // namespace velq
