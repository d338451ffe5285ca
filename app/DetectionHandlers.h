#pragma once

#include <QMetaObject>
#include <cstdint>
#include <memory>

#include "modbus/RequestCycle.h"
#include "modbus/WindowHooks.h"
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
// Construct it after the RequestCycle on the same Timer1: the window's tick
// handler has to run before the detector's, which restarts the timer for its
// next step.
class DetectionHandlers {
  public:
    DetectionHandlers(Ui::frmMain& ui, cComm& comm, Timer& timer1, RequestCycle& cycle,
                      WindowHooks hooks);
    ~DetectionHandlers();
    DetectionHandlers(const DetectionHandlers&) = delete;
    DetectionHandlers& operator=(const DetectionHandlers&) = delete;

    // The window's load creates a detector it does not use; unload releases it.
    void CreateDetector();
    void ReleaseDetector();
    cAutoComm* Detector() const { return oAC.get(); }

  private:
    void Command1_Click();
    void oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_RecvData(const Bytes& outData, bool& isContinue);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_AllOK();
    void AddMonitorLine(const QString& text);

    Ui::frmMain& m_ui;
    cComm& m_comm;
    Timer& m_timer1;
    RequestCycle& m_cycle;
    WindowHooks m_hooks;
    std::unique_ptr<cAutoComm> oAC;
    QMetaObject::Connection m_clickConnection;
};

}  // namespace velq
