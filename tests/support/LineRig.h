#pragma once

#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace velq {

// The port object as the window holds it, on the scripted line and
// hand-driven time: the poll timer it is lent and the window's Timer1.
// Declared in this order so that each outlives what borrows it; a rig that
// derives from this one is torn down before any of them.
struct LineRig {
    VirtualTime vt;
    ScriptedSerialBackend lib{vt};
    Timer pollTimer{vt};
    Timer timer1{vt};
    cComm comm{lib, vt};
};

}  // namespace velq
