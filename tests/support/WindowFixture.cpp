/*
 * Puts the main window on test doubles and works it through its own controls. The constructor
 * fills `services` with the scripted serial line, virtual time, a private store and lambdas that
 * record each request and return the test's prepared answer. Load must come before the helpers
 * that touch controls, since they reach them through ui(), which looks the form up in the current
 * window and caches it.
 */
#include "tests/support/WindowFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include "serial/cComm.h"
#include "testing/FormBinding.h"
#include "ui_frmMain.h"

namespace velq {

WindowFixture::WindowFixture() {
    store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("velq.conf")),
                                        QSettings::IniFormat);
    services.serial = &serial;
    services.clock = &time;
    services.timers = &time;
    services.store = store.get();
    services.messageBox = [this](const QString& text, const QString& title, MsgIcon icon) {
        boxes.push_back({text, title, icon});
    };
    services.openUrl = [this](const QUrl& url) {
        openedUrls.push_back(url);
        return true;
    };
    // Caption and start are appended together here and in openFileName, so the same index in both
    // lists means the same dialog, whichever kind it was.
    services.saveFileName = [this](const QString& caption, const QString& suggested,
                                   const QString&) {
        fileDialogCaptions << caption;
        fileDialogStarts << suggested;
        return saveFileAnswer;
    };
    services.openFileName = [this](const QString& caption, const QString& folder, const QString&) {
        fileDialogCaptions << caption;
        fileDialogStarts << folder;
        return openFileAnswer;
    };
    services.execDialog = [this](QDialog& dialog) {
        dialogTitles << dialog.windowTitle();
        return onDialog ? onDialog(dialog) : int(QDialog::Rejected);
    };
    // Moves only with virtual time: at a TickCount of 1500 the clock reads 09:00:01.500 on the
    // epoch's day.
    services.now = [this] { return epoch.addMSecs(time.TickCount()); };
}

// The window goes first, while the services, the store and the recording lists its callbacks use
// are still alive.
WindowFixture::~WindowFixture() {
    window.reset();
}

frmMain& WindowFixture::Load(std::initializer_list<int> ports) {
    // Ports are added before the window is built, so they are already present when its load runs.
    for (int p : ports)
        serial.AddPort(p);
    window = std::make_unique<frmMain>(services);
    window->show();
    return *window;
}

bool WindowFixture::OpenPort(int port, const QString& baud) {
    Ui::frmMain& u = ui();
    // findText gives -1 for a port or baud rate not in the list, which clears the selection
    // instead of keeping the former one.
    u.ComboPort->setCurrentIndex(u.ComboPort->findText(QStringLiteral("COM%1").arg(port)));
    u.Combt->setCurrentIndex(u.Combt->findText(baud));
    u.cmdOpenPort->click();
    return window->session().comm().PortOpen();
}

void WindowFixture::ClosePort() {
    ui().cmdClosePort->click();
}

// The reference lasts until the form is looked up again for another window, so don't keep it
// across a second Load.
Ui::frmMain& WindowFixture::ui() const {
    // A test may build the window anew.
    if (!m_form || !m_formOf || m_formOf != &window->ClientArea()) {
        // m_formOf turns null when its client area is destroyed, so a new window at the same
        // address is not mistaken for the old one.
        m_form = std::make_unique<Ui::frmMain>(test::FindForm(window->ClientArea()));
        m_formOf = &window->ClientArea();
    }
    return *m_form;
}

QStringList WindowFixture::MonitorLines() const {
    // "A\nB\n" gives "A", "B" and "", and an empty box gives one empty entry, so the list itself
    // is never empty.
    return ui().txtMonitor->toPlainText().split(QLatin1Char('\n'));
}

QString WindowFixture::Stored(const char* key) const {
    // A key that was never written reads as an empty string, the same as one stored empty.
    return store->value(QLatin1String(key)).toString();
}

}  // namespace velq
