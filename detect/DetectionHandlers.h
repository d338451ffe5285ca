#pragma once

#include <memory>

#include "modbus/RequestCycle.h"
#include "modbus/WindowHooks.h"
#include "serial/Timer.h"
#include "serial/cComm.h"

namespace Ui {
class frmMain;
}

namespace velq {

class cAutoComm;

// The window's side of detection: the click of the hidden Command1, the four
// handlers of the detector's events, and ownership of the detector oAC.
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
    Ui::frmMain& m_ui;
    cComm& m_comm;
    Timer& m_timer1;
    RequestCycle& m_cycle;
    WindowHooks m_hooks;
    std::unique_ptr<cAutoComm> oAC;
};

}  // namespace velq
