#pragma once

#include <QString>
#include <functional>

#include "modbus/ReplyMatch.h"
#include "serial/Event.h"
#include "serial/cComm.h"

namespace velq {

class RequestCycle;

// Words what the request cycle reports into monitor lines: the echo of each
// frame as it leaves, and every request that ends without an answer it took.
// The echo of accepted replies is the readings' own.
class TransactionMonitor {
  public:
    TransactionMonitor(RequestCycle& cycle, std::function<void(const QString&)> addMonitorLine);
    ~TransactionMonitor();
    TransactionMonitor(const TransactionMonitor&) = delete;
    TransactionMonitor& operator=(const TransactionMonitor&) = delete;

    // Echo sent and accepted frames to the monitor box (the readings write the
    // echo of an accepted reply).
    bool AllowMonitor() const { return m_allowMonitor; }
    void SetAllowMonitor(bool on) { m_allowMonitor = on; }

    // The heading of a rejected reply's line.
    static QString RejectionText(ReplyFault fault);
    // What follows "打开COMn失败: ".
    static QString OpenFailureText(cComm::OpenFault fault, const QString& baudText);

  private:
    void Line(const QString& heading, const Bytes& frame);

    RequestCycle& m_cycle;
    std::function<void(const QString&)> m_addMonitorLine;
    bool m_allowMonitor = false;
    bool m_scanRequest = false;  // the request on the line is a bus scan's
    Event<>::Id m_startedId = 0;
    Event<>::Id m_sentId = 0;
    Event<>::Id m_finishedId = 0;
    Event<>::Id m_strayId = 0;
    Event<>::Id m_olderId = 0;
};

}  // namespace velq
