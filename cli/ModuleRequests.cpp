/*
 * Runs Modbus requests one at a time through the link's cycle and turns each outcome into the
 * LinkResult that the commands report. Run and Probe block in the driver, which returns the final
 * outcome; meanwhile the handlers attached in the constructor see the cycle's events and feed the
 * statistics. Those handlers share m_givenUp, which ties bytes arriving after a time-out to the
 * station that failed to answer. ErrorText words a result afterwards and needs the time-out passed
 * in, since the result does not carry it.
 */
#include "cli/ModuleRequests.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include "cli/Hex.h"
#include "device/ExceptionName.h"
#include "device/RegisterBlock.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "modbus/LineStatistics.h"
#include "serial/HexText.h"
#include "session/CycleOutcomes.h"

namespace velq::cli {

QString ErrorText(const LinkResult& result, int timeoutMs) {
    switch (result.error) {
        case LinkResult::Error::None:
            return QStringLiteral("ok");
        case LinkResult::Error::Timeout:
            return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        case LinkResult::Error::Crc:
            return QStringLiteral("reply with a wrong CRC");
        case LinkResult::Error::Exception: {
            // A code without a name leaves out the space as well, so the text ends right after the
            // two hex digits.
            const QString name = QString::fromStdString(ExceptionName(result.exception));
            return QStringLiteral("exception %1%2")
                .arg(Hex(result.exception, 2, HexLetters::Lower))
                .arg(name.isEmpty() ? QString() : QStringLiteral(" ") + name);
        }
        case LinkResult::Error::BadReply:
            return QStringLiteral("a reply that does not fit the request");
        case LinkResult::Error::Io:
            // A gateway that closes its end is a lost connection, as the
            // window says it.
            if (result.osError == ECONNRESET || result.osError == EPIPE)
                return QCoreApplication::translate("velq-cli", "连接已断开");
            return QStringLiteral("the line failed (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(result.osError)));
    }
    return {};
}

// Values are filled for an answer only. SendFailed becomes EIO, while PortLost and Dropped become
// ENODEV; Run replaces both on a network port.
LinkResult ResultOf(const Outcome& o) {
    LinkResult result;
    switch (o.kind) {
        case OutcomeKind::Answer:
            // When BlockWords yields nothing the result is still Ok, with values left empty.
            if (auto words = BlockWords(o.request, o.reply))
                result.values = std::move(*words);
            break;
        case OutcomeKind::Exception:
            result.error = LinkResult::Error::Exception;
            result.exception = o.ExceptionCode();
            break;
        case OutcomeKind::Rejected:
            result.error =
                o.fault == ReplyFault::Crc ? LinkResult::Error::Crc : LinkResult::Error::BadReply;
            break;
        case OutcomeKind::NoAnswer:
        // Bytes did arrive here, but the reply never ended, so the command hears of a time-out as
        // if nothing had come.
        case OutcomeKind::Unfinished:
            result.error = LinkResult::Error::Timeout;
            break;
        case OutcomeKind::SendFailed:
            result.error = LinkResult::Error::Io;
            result.osError = EIO;
            break;
        case OutcomeKind::PortLost:
        case OutcomeKind::Dropped:
            result.error = LinkResult::Error::Io;
            result.osError = ENODEV;
            break;
    }
    return result;
}

std::variant<std::unique_ptr<ModuleRequests>, OpenFailure> ModuleRequests::Open(
    const LineOptions& options) {
    auto opened = ModuleLink::Open(options);
    if (auto* failure = std::get_if<OpenFailure>(&opened))
        return *failure;
    return std::make_unique<ModuleRequests>(
        std::move(std::get<std::unique_ptr<ModuleLink>>(opened)), options, CycleDriver::QtEvents());
}

// The link is moved into m_link first, because it is declared before m_driver; the driver must
// take the cycle and timers from m_link, as the parameter is empty by then.
ModuleRequests::ModuleRequests(std::unique_ptr<ModuleLink> link, const LineOptions& options,
                               CycleDriver::WaitForEvents wait)
    : m_link(std::move(link)),
      m_driver(m_link->Cycle(), m_link->Timers(), std::move(wait)),
      m_port(options.port),
      m_retries(options.retries) {
    RequestCycle& cycle = m_link->Cycle();
    cycle.SetReplyTimeout(options.timeoutMs);
    m_finishedId = cycle.Finished().Attach([this](const Outcome& o) { Count(o); });
    // A new frame on the line ends the wait for the old reply: bytes after it can no longer be put
    // down to the station given up.
    m_sentId = cycle.Sent().Attach([this](const Bytes&) { m_givenUp.reset(); });
    // After station 5 stays silent, the first stray bytes count as one late reply for 5. The reset
    // then keeps further stray bytes from counting again.
    m_strayId = cycle.Stray().Attach([this](const Bytes&) {
        if (m_givenUp && m_stats)
            m_stats->AddLate(*m_givenUp);
        m_givenUp.reset();
    });
}

// The handlers capture this, so they must be off the cycle before the members they use are
// destroyed. The link, and the cycle with it, is still alive here.
ModuleRequests::~ModuleRequests() {
    RequestCycle& cycle = m_link->Cycle();
    cycle.Finished().Detach(m_finishedId);
    cycle.Sent().Detach(m_sentId);
    cycle.Stray().Detach(m_strayId);
}

void ModuleRequests::Count(const Outcome& o) {
    // The statistics' own view of it, as the window counts it.
    const auto r = CycleOutcomes::Of(o);
    // An outcome the statistics have no entry for leaves m_givenUp as it was.
    if (!r)
        return;
    m_givenUp.reset();
    if (r->kind == RequestOutcome::Kind::NoAnswer)
        m_givenUp = r->station;
    if (m_stats)
        m_stats->Add(*r);
}

// The cycle holds the value in force: Timeout() reads it back from there, and the link's Reopen()
// carries it over the reopening.
void ModuleRequests::SetTimeout(int ms) {
    m_link->Cycle().SetReplyTimeout(ms);
}

void ModuleRequests::SetLateWindow(int ms) {
    m_link->Cycle().SetLateWindow(ms);
}

void ModuleRequests::Flush() {
    m_link->Comm().DiscardInput();
}

LinkResult ModuleRequests::Run(const ModbusRequest& request) {
    // Any other function is refused before anything is sent, so no try is counted for it.
    if (request.function != fn::ReadHolding && request.function != fn::ReadInput &&
        request.function != fn::WriteSingle && request.function != fn::WriteMultiple) {
        LinkResult bad;
        bad.error = LinkResult::Error::BadReply;
        return bad;
    }
    LinkResult result = ResultOf(m_driver.Run(request, {.lane = Lane::Fast}, m_retries));
    // On a network port the line fails when the gateway closes its end.
    if (result.error == LinkResult::Error::Io && Network())
        result.osError = ECONNRESET;
    return result;
}

LinkResult ModuleRequests::Probe(const ModbusRequest& probe, Bytes& reply) {
    // A request to station 0 takes a reply from any station.
    const Outcome o = m_driver.Run(probe, {.lane = Lane::Fast}, 0);
    reply = o.reply;
    LinkResult result;
    // Answer, Exception and Rejected are not told apart: whatever the cycle thought of the reply,
    // the length and CRC alone decide. Five bytes is the shortest whole RTU reply, an exception:
    // station, function, code and two of CRC.
    if (o.kind == OutcomeKind::NoAnswer || o.kind == OutcomeKind::Unfinished)
        result.error = LinkResult::Error::Timeout;
    else if (o.kind == OutcomeKind::PortLost || o.kind == OutcomeKind::Dropped ||
             o.kind == OutcomeKind::SendFailed)
        result = ResultOf(o);
    else if (reply.size() < 5 || !CheckCRC(reply, static_cast<std::int16_t>(reply.size())))
        result.error = LinkResult::Error::Crc;
    return result;
}

}  // namespace velq::cli
