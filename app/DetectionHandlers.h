#pragma once

#include <QMetaObject>
#include <cstdint>
#include <vector>

#include "app/WindowHooks.h"
#include "serial/Bytes.h"
#include "serial/Event.h"
#include "serial/Timer.h"

namespace Ui {
class frmMain;
}

namespace velq {

class cAutoComm;
class Session;

// The window's side of detection: the click of the hidden Command1 (and the
// menu's 自动查找, which asks the same), and the monitor lines and selections
// for the session's detection events. The scan itself is the session's.
class DetectionHandlers {
  public:
    DetectionHandlers(Ui::frmMain& ui, Session& session, WindowHooks hooks);
    ~DetectionHandlers();
    DetectionHandlers(const DetectionHandlers&) = delete;
    DetectionHandlers& operator=(const DetectionHandlers&) = delete;

    // What Command1's click does: blanks the fields, disables the button and
    // starts the session's scan over the listed ports.
    void StartDetection();
    cAutoComm* Detector() const;
    // The timer the detector runs on.
    const Timer& DetectTimer() const;

  private:
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_RecvData(const Bytes& outData, std::int32_t port, std::int32_t rate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_AllOK(bool answered);
    void AddMonitorLine(const QString& text);
    // Ports 1 to 16 as they always were, and every port above them that the
    // port list holds (a USB adapter is COM33 or higher).
    std::vector<std::int32_t> PortsToScan() const;

    Ui::frmMain& m_ui;
    Session& m_session;
    WindowHooks m_hooks;
    QMetaObject::Connection m_clickConnection;
    std::size_t m_tryId = 0;
    std::size_t m_replyId = 0;
    std::size_t m_tryEndedId = 0;
    std::size_t m_endedId = 0;
};

}  // namespace velq
