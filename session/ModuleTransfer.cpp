/*
 * Reads a module's configuration into a file, or writes a given configuration to the module and
 * checks it, as a state machine moved on by replies. Both ways start with the same full read; a
 * load then waits in Asking for the front end's choice, writes, reads back and reports. The steps
 * share one request sequence, read list and register image, so only one transfer runs at a time.
 * Each end returns to Idle before Ended is raised.
 */
#include "session/ModuleTransfer.h"

#include <QFile>
#include <QTimer>
#include <utility>

#include "device/ConfigFile.h"
#include "serial/cComm.h"
#include "session/Session.h"

namespace velq {

ModuleTransfer::ModuleTransfer(Session& session)
    : m_session(session), m_sequence(session.cycle(), this) {
    // A closed port has dropped what was waiting: nothing more will answer.
    // Heard from the event loop, so a lost port's own outcome (said as the
    // port gone) comes first.
    m_portStateId = session.comm().OnPortState().Attach([this](cComm::PortState state) {
        // With this as the timer's context, the queued call is dropped if the transfer is
        // destroyed first.
        if (state != cComm::PortState::Opened)
            QTimer::singleShot(0, this, [this] { PortClosed(); });
    });
}

ModuleTransfer::~ModuleTransfer() {
    m_session.comm().OnPortState().Detach(m_portStateId);
}

std::variant<ModuleConfig, FileFailure, ConfigRefusal> ModuleTransfer::ReadFile(
    const QString& path) {
    // Only a regular file is opened: a FIFO would hold the program in open().
    QFile file;
    if (auto failure = OpenRegularForReading(path, file))
        return *failure;
    auto parsed = ConfigFromDevice(file);
    if (auto* refusal = std::get_if<ConfigRefusal>(&parsed))
        return *refusal;
    return std::get<ModuleConfig>(parsed);
}

bool ModuleTransfer::Save(std::uint8_t station, const QString& path) {
    if (Running())
        return false;
    // Sends ReadEnded down the saving branch; the file is not touched until the whole read has
    // succeeded.
    m_load = false;
    m_path = path;
    StartRead(station);
    return true;
}

bool ModuleTransfer::Load(std::uint8_t station, const ModuleConfig& next) {
    if (Running())
        return false;
    m_load = true;
    // End copies m_path into its report, so a path left from an earlier save must not remain.
    m_path.clear();
    m_next = next;
    StartRead(station);
    return true;
}

// The reply handler looks requests up in m_reads by index, so the list must not change while the
// sequence runs. The image starts empty, or registers of an earlier transfer would mix with this
// one's.
void ModuleTransfer::StartRead(std::uint8_t station) {
    m_state = State::Reading;
    m_station = station;
    m_reads = ConfigReads(station);
    m_image.clear();
    m_progress.Raise(Step::Reading, 0, static_cast<int>(m_reads.size()));
    m_sequence.Start(
        m_reads,
        [this](std::size_t index, const Bytes& reply) {
            // A text returned from the handler refuses the reply; an empty one accepts it.
            if (!StoreReadReply(m_reads[index], reply, m_image))
                return std::string(kShortReply);
            m_progress.Raise(Step::Reading, static_cast<int>(index + 1),
                             static_cast<int>(m_reads.size()));
            return std::string();
        },
        [this](const RequestSequence::Result& r) { ReadEnded(r); });
}

void ModuleTransfer::ReadEnded(const RequestSequence::Result& r) {
    TransferEnd end;
    end.path = m_path;
    if (r.failedAt) {
        end.kind = TransferEnd::Kind::ReadFailed;
        end.failedRead = m_reads[*r.failedAt];
        end.run = r;
        return End(std::move(end));
    }
    if (r.cancelled) {
        end.kind = TransferEnd::Kind::Cancelled;
        return End(std::move(end));
    }
    // Reached only when the run neither failed nor was cancelled. The registers may still hold
    // values that no configuration allows.
    auto config = ConfigFromRegisters(m_image);
    if (const auto* refusal = std::get_if<ConfigRefusal>(&config)) {
        end.kind = TransferEnd::Kind::BadRegisters;
        end.refusal = *refusal;
        return End(std::move(end));
    }
    // Set before Read is raised, so a handler that calls Now() gets the new configuration.
    m_now = std::get<ModuleConfig>(config);
    m_read.Raise(m_now);
    if (!m_load) {
        // Written whole or not at all: a failed write leaves any old file as it was.
        end.fileFailure = SaveWhole(m_path, ConfigToJson(m_now));
        end.kind = end.fileFailure ? TransferEnd::Kind::SaveFailed : TransferEnd::Kind::Saved;
        return End(std::move(end));
    }
    const std::vector<ConfigDifference> diffs = DiffConfigs(m_now, m_next);
    if (diffs.empty()) {
        end.kind = TransferEnd::Kind::Same;
        return End(std::move(end));
    }
    // The state changes before the event, because a handler may call Write or Decline at once and
    // both do nothing outside Asking.
    m_state = State::Asking;
    m_compared.Raise(diffs);
}

void ModuleTransfer::Decline() {
    if (m_state != State::Asking)
        return;
    TransferEnd end;
    end.kind = TransferEnd::Kind::Declined;
    End(std::move(end));
}

void ModuleTransfer::Write(bool withLine) {
    if (m_state != State::Asking)
        return;
    // Without withLine the line settings are left out; if nothing else differs the list is empty
    // and the load ends as LineOnly.
    m_writes = RestoreWrites(m_station, m_now, m_next, withLine);
    if (m_writes.empty()) {
        TransferEnd end;
        end.kind = TransferEnd::Kind::LineOnly;
        return End(std::move(end));
    }
    m_state = State::Writing;
    // Each step is one request covering count entries of m_writes from first on, so one request
    // may carry many fields.
    m_steps = PlanWrites(m_writes);
    // An earlier load may have left a block's count here.
    m_unansweredFields = 1;
    std::vector<ModbusRequest> requests;
    for (const WriteStep& step : m_steps)
        requests.push_back(step.request);
    const int total = static_cast<int>(m_writes.size());
    m_progress.Raise(Step::Writing, 0, total);
    m_sequence.Start(
        requests,
        [this, total](std::size_t index, const Bytes&) {
            const WriteStep& step = m_steps[index];
            // One reply answers all fields of its step: with first 0 and count 12, twelve events
            // are raised and progress moves to 12.
            for (std::size_t i = step.first; i < step.first + step.count; ++i)
                m_fieldWritten.Raise(m_writes[i].field);
            m_progress.Raise(Step::Writing, static_cast<int>(step.first + step.count), total);
            return std::string();
        },
        [this](const RequestSequence::Result& r) {
            // The run counted requests; the report counts fields.
            RequestSequence::Result fields = r;
            // Needs the steps to cover m_writes in order. With steps of 12, 12 and 1 fields and
            // one request answered, the second step's first gives 12 fields; with all three
            // answered there is no next step, so the full 25 is taken.
            fields.answered =
                r.answered < m_steps.size() ? m_steps[r.answered].first : m_writes.size();
            if (r.failedAt) {
                fields.failedAt = m_steps[*r.failedAt].first;
                // A block that went out unanswered may have taken every field of it.
                m_unansweredFields = m_steps[*r.failedAt].count;
            }
            // Runs after a failed or cancelled write too, since the fields answered before it are
            // already in the module.
            StartReadBack(fields);
        });
}

// Reads back only the fields whose writes were answered, the first writing.answered entries of
// m_writes. m_reads and m_image are used again here, so the first read's registers are gone; its
// result lives on in m_now.
void ModuleTransfer::StartReadBack(const RequestSequence::Result& writing) {
    m_writing = writing;
    const std::vector<ConfigWrite> written(
        m_writes.begin(), m_writes.begin() + static_cast<std::ptrdiff_t>(writing.answered));
    m_reads = ReadBackReads(m_station, written);
    m_image.clear();
    // Tested before the port, so a load with nothing to read back ends as Done even when the port
    // is closed.
    if (m_reads.empty())
        return Report(TransferEnd::ReadBack::Done, {});
    if (!m_session.comm().PortOpen())
        return Report(TransferEnd::ReadBack::PortClosed, {});
    m_state = State::ReadingBack;
    m_progress.Raise(Step::ReadingBack, 0, static_cast<int>(m_reads.size()));
    m_sequence.Start(
        m_reads,
        [this](std::size_t index, const Bytes& reply) {
            if (!StoreReadReply(m_reads[index], reply, m_image))
                return std::string(kShortReply);
            m_progress.Raise(Step::ReadingBack, static_cast<int>(index + 1),
                             static_cast<int>(m_reads.size()));
            return std::string();
        },
        [this](const RequestSequence::Result& r) {
            Report(r.failedAt ? TransferEnd::ReadBack::Failed : TransferEnd::ReadBack::Done, r);
        });
}

void ModuleTransfer::Report(TransferEnd::ReadBack readBackEnd, const RequestSequence::Result& run) {
    TransferEnd end;
    end.kind = TransferEnd::Kind::Loaded;
    end.now = m_now;
    end.next = m_next;
    end.writes = m_writes;
    end.writing = m_writing;
    end.readBack = m_image;
    end.readBackEnd = readBackEnd;
    end.readBackRun = run;
    // Only a Failed end has failedAt set, and m_reads still holds the read-back's requests, so the
    // index fits.
    if (readBackEnd == TransferEnd::ReadBack::Failed)
        end.readBackRead = m_reads[*run.failedAt];
    // The four lists velq-cli's restore gives: a write sent without an
    // answer may have taken, so it is neither written nor not written.
    end.sorted =
        SortRestore(m_writes, m_writing.answered,
                    m_writing.failedAt && m_writing.sentUnanswered ? m_unansweredFields : 0,
                    readBackEnd == TransferEnd::ReadBack::Done ? m_image : RegisterImage{});
    // The sorting above sees no registers unless the read-back is Done, but this gets all that
    // were read, so an unconfirmed field can still take a value read before the failure.
    end.shown = ModuleAsItNowIs(m_now, m_next, end.sorted, m_image);
    End(std::move(end));
}

void ModuleTransfer::End(TransferEnd end) {
    end.load = m_load;
    end.path = m_path;
    // Idle comes first so that an Ended handler can start the next transfer; the report is this
    // call's own copy and is not changed by it.
    m_state = State::Idle;
    m_ended.Raise(end);
}

// In Asking nothing is on the line to cancel; Decline is the way out there.
void ModuleTransfer::Cancel() {
    if (m_state == State::Reading || m_state == State::Writing)
        m_sequence.Cancel();
}

// Gives the sequence a Dropped outcome in place of the reply that cannot come.
void ModuleTransfer::PortClosed() {
    Outcome closed;
    closed.kind = OutcomeKind::Dropped;
    m_sequence.Abort(closed);
}

KnownConfig ModuleTransfer::ModuleAsItNowIs(const ModuleConfig& now, const ModuleConfig& next,
                                            const RestoreReport& sorted,
                                            const RegisterImage& readBack) {
    KnownConfig shown{now, {}};
    // Confirmed writes were read back as sent, so the wanted value replaces the old one.
    for (const ConfigWrite& w : sorted.confirmed)
        SetFieldValue(shown.config, w.field, FieldValue(next, w.field));
    for (const ConfigWrite& w : sorted.unconfirmed) {
        const auto it = readBack.find(FieldRegister(w.field));
        // Decoding takes a whole image, so one is built from the configuration so far with only
        // this field's register replaced. A register that cannot be decoded then makes its own
        // field unknown and leaves the others alone.
        RegisterImage one;
        for (const FieldRef& ref : AllFields())
            one[FieldRegister(ref)] = FieldWord(shown.config, ref);
        if (it != readBack.end())
            one[it->first] = it->second;
        const auto decoded = ConfigFromRegisters(one);
        if (it != readBack.end() && std::holds_alternative<ModuleConfig>(decoded))
            SetFieldValue(shown.config, w.field,
                          FieldValue(std::get<ModuleConfig>(decoded), w.field));
        else
            shown.unknown.push_back(w.field);
    }
    // These keep their old value in config, so a reader must check unknown before showing it.
    for (const ConfigWrite& w : sorted.unanswered)
        shown.unknown.push_back(w.field);
    return shown;
}

}  // namespace velq
