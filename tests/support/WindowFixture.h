#pragma once

#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "app/AppServices.h"
#include "app/frmMain.h"
#include "session/Session.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace Ui {
class frmMain;
}

namespace velq {

// The main window on hand-driven time, the scripted serial library and a
// private settings file, with every message box and opened address recorded.
// Use it as a member of a test fixture:
//
//   WindowFixture f;
//   f.Load();                      // ports COM3 and COM12
//   ASSERT_TRUE(f.OpenPort(12));   // COM12 at 9600
//   f.PeerSends(12, {0x01, 0x03, ...});
//   f.Advance(500);
class WindowFixture {
  public:
    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    struct Box {
        QString text;
        QString title;
        MsgIcon icon;
    };

    VirtualTime time;
    ScriptedSerialBackend serial{time};
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;  // an ini file in dir
    AppServices services;
    std::vector<Box> boxes;
    std::vector<QUrl> openedUrls;
    // What the file dialogs answer (empty: the operator cancels), and what
    // they were asked.
    QString saveFileAnswer;
    QString openFileAnswer;
    QStringList fileDialogCaptions;
    // Where each file dialog started: the suggested path, or the folder to open from.
    QStringList fileDialogStarts;
    // Answers every dialog run through the window's dialog seam: it may fill
    // the dialog and returns its result. Unset, dialogs are rejected.
    std::function<int(QDialog& dialog)> onDialog;
    QStringList dialogTitles;
    // The wall clock: this moment plus the virtual time.
    QDateTime epoch = QDateTime(QDate(2026, 12, 31), QTime(9, 0, 0));
    std::unique_ptr<frmMain> window;

    // Builds and shows the window (its load) with these ports present.
    frmMain& Load(std::initializer_list<int> ports = {3, 12});
    // Selects COMport and the baud rate, clicks the open button; true if the port opened.
    bool OpenPort(int port, const QString& baud = QStringLiteral("9600"));
    void ClosePort();
    void Advance(std::uint32_t ms) { time.Advance(ms); }
    // The peer's bytes arrive delayMs from now.
    void PeerSends(int port, Bytes bytes, std::uint32_t delayMs = 0) {
        serial.PeerSendsIn(port, delayMs, std::move(bytes));
    }

    // The controls of the window there now, found by their names.
    Ui::frmMain& ui() const;
    // The monitor box, one entry per line (the last is the empty line after the final CR LF).
    QStringList MonitorLines() const;
    QString Stored(const char* key) const;

  private:
    mutable std::unique_ptr<Ui::frmMain> m_form;
    // The client area m_form was found in; null once that window is gone.
    mutable QPointer<QWidget> m_formOf;
};

}  // namespace velq
