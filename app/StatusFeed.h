#pragma once

#include <QString>

#include "modbus/ModbusRequest.h"
#include "modbus/ReplyMatch.h"
#include "serial/Bytes.h"
#include "serial/Event.h"

namespace velq {

class RequestCycle;
class StatusBar;
struct Outcome;

// How each request ends, in the status bar's words: what it read or wrote
// ("CH1 已读取", "站地址 已写入") or why it failed ("无应答", "应答不符 (站号)").
// Every outcome the cycle raises, from any lane or feature, is its source.
class StatusFeed {
  public:
    StatusFeed(RequestCycle& cycle, StatusBar& bar);
    ~StatusFeed();
    StatusFeed(const StatusFeed&) = delete;
    StatusFeed& operator=(const StatusFeed&) = delete;

    // The outcome of an accepted reply to `request`: what it read or wrote
    // (RegisterSubject's words) and how it ended.
    static QString Accepted(const ModbusRequest& request, const Bytes& reply);
    // The outcome of a reply refused for `fault`.
    static QString Rejected(ReplyFault fault);
    // Any outcome in words; empty for a dropped request or a lost port,
    // which the port's own text tells.
    static QString Text(const Outcome& outcome);

  private:
    void Finished(const Outcome& outcome);

    RequestCycle& m_cycle;
    StatusBar& m_bar;
    Event<>::Id m_finishedId = 0;
};

}  // namespace velq
