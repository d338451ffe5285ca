#pragma once

#include <QMetaObject>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/WindowHooks.h"
#include "device/ModuleCycle.h"
#include "serial/Bytes.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace Ui {
class frmMain;
}

namespace velq {

class cAutoComm;

// The window's side of detection: the click of the hidden Command1, the four
// handlers of the detector's events, and ownership of the detector oAC.
// The detector runs on a timer of its own while the cycle is in its
// detection mode; when the scan ends, Timer1 takes the interval the detector
// left, as the window's quiet period has always done after a scan.
class DetectionHandlers {
  public:
    DetectionHandlers(Ui::frmMain& ui, cComm& comm, Timer& timer1, ModuleCycle& module,
                      WindowHooks hooks);
    ~DetectionHandlers();
    DetectionHandlers(const DetectionHandlers&) = delete;
    DetectionHandlers& operator=(const DetectionHandlers&) = delete;

    // The window's load creates a detector it does not use; unload releases it.
    void CreateDetector();
    void ReleaseDetector();
    cAutoComm* Detector() const { return oAC.get(); }
    // The timer the detector runs on.
    Timer& DetectTimer() { return m_detectTimer; }

  private:
    void Command1_Click();
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_RecvData(const Bytes& outData, bool& isContinue);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_AllOK();
    void AddMonitorLine(const QString& text);
    // Ports 1 to 16 as they always were, and every port above them that the
    // port list holds (a USB adapter is COM33 or higher).
    std::vector<std::int32_t> PortsToScan() const;

    Ui::frmMain& m_ui;
    cComm& m_comm;
    Timer& m_timer1;
    ModuleCycle& m_module;
    Timer m_detectTimer;
    WindowHooks m_hooks;
    std::unique_ptr<cAutoComm> oAC;
    QMetaObject::Connection m_clickConnection;
    bool m_answered = false;  // a reply came in during the current scan
};

}  // namespace velq
