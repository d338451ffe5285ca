/*
 * Owns the detector: creating one destroys its predecessor, and releasing with none is harmless.
 */
#include "detect/DetectionHandlers.h"

#include "detect/cAutoComm.h"
#include "ui_frmMain.h"

namespace velq {

DetectionHandlers::DetectionHandlers(Ui::frmMain& ui, cComm& comm, Timer& timer1,
                                     RequestCycle& cycle, WindowHooks hooks)
    : m_ui(ui), m_comm(comm), m_timer1(timer1), m_cycle(cycle), m_hooks(std::move(hooks)) {}

// Defined here because unique_ptr needs the complete cAutoComm to delete it.
DetectionHandlers::~DetectionHandlers() = default;

void DetectionHandlers::CreateDetector() { oAC = std::make_unique<cAutoComm>(); }

void DetectionHandlers::ReleaseDetector() { oAC.reset(); }

}  // namespace velq
