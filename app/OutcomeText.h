#pragma once

#include <QString>

#include "modbus/ReplyMatch.h"
#include "modbus/RequestCycle.h"

namespace velq {

// The operator's words for what became of a request: one table for the
// monitor lines and the transfer's reasons.

// Why a reply was not taken: "校验错误", "应答不符 (站号)" ...
QString FaultText(ReplyFault fault);
// Why a request failed, as a transfer reports it; empty for an answer and for
// a request dropped without a word.
QString OutcomeReason(const Outcome& outcome);

}  // namespace velq
