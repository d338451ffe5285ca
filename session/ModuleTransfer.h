#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "device/ConfigModel.h"
#include "device/ConfigRegisters.h"
#include "serial/Event.h"
#include "session/RequestSequence.h"
#include "session/SafeFile.h"
#include "session/WritePlan.h"

namespace velq {

class Session;

// The module as far as it is known after a load: a configuration, and the
// fields of it that nobody knows (written without an answer, or read back as
// something the configuration cannot hold).
struct KnownConfig {
    ModuleConfig config;
    std::vector<FieldRef> unknown;
};

// How a save or a load ended, for the front end to say.
struct TransferEnd {
    enum class Kind {
        Saved,         // read and saved whole as `path`
        SaveFailed,    // read, but the file was not written: fileFailure
        ReadFailed,    // a read failed: failedRead, run
        BadRegisters,  // read, but a register holds what no configuration can: refusal
        Cancelled,     // cancelled while reading
        Same,          // load: the module already holds the file's configuration
        Declined,      // load: the front end chose not to write
        LineOnly,      // load: only the line settings differ, and they were left out
        Loaded,        // load: writes went out (all, some, or cancelled): the report
    };
    Kind kind = Kind::Saved;
    bool load = false;
    QString path;

    std::optional<FileFailure> fileFailure;
    ModbusRequest failedRead;
    RequestSequence::Result run;
    ConfigRefusal refusal;

    // Loaded. writes in the order they went out; writing counts fields, so
    // answered is the number of fields answered and failedAt the first field
    // of the request that failed.
    ModuleConfig now;
    ModuleConfig next;
    std::vector<ConfigWrite> writes;
    RequestSequence::Result writing;
    RestoreReport sorted;
    RegisterImage readBack;
    enum class ReadBack {
        Done,        // every group written read back, or nothing to read back
        PortClosed,  // the port was closed before the read-back
        Failed,      // a read-back read failed: readBackRead, readBackRun
    } readBackEnd = ReadBack::Done;
    ModbusRequest readBackRead;
    RequestSequence::Result readBackRun;
    KnownConfig shown;
};

// 保存模块配置 and 载入模块配置 without a window: the whole configuration
// read through the session's request cycle, one request at a time, into a
// file; and a file compared with the module, written where it differs (the
// two twelve-channel blocks whole, the rest field by field) and read back.
// Progress is raised as numbers, the end as what became of each step; the
// front end asks the operator and words it all.
class ModuleTransfer : public QObject {
    Q_OBJECT

  public:
    enum class Step { Reading, Writing, ReadingBack };
    // The refusal of a read whose reply does not carry the count asked for
    // (a run's handlerRefusal).
    static constexpr const char* kShortReply = "length";

    explicit ModuleTransfer(Session& session);
    ~ModuleTransfer() override;
    ModuleTransfer(const ModuleTransfer&) = delete;
    ModuleTransfer& operator=(const ModuleTransfer&) = delete;

    // A configuration file, read and checked before anything goes out: the
    // configuration, why the file could not be opened, or what is wrong in it.
    static std::variant<ModuleConfig, FileFailure, ConfigRefusal> ReadFile(const QString& path);

    // Reads station's configuration and saves it as path. False (nothing
    // done) while a transfer runs.
    bool Save(std::uint8_t station, const QString& path);
    // Reads station's configuration and compares it with next: Compared is
    // raised with the differences, and the transfer waits for Write or
    // Decline. Nothing differing ends it as Same.
    bool Load(std::uint8_t station, const ModuleConfig& next);
    // The answer to Compared: writes what differs (the line settings only
    // when withLine), then reads every written group back.
    void Write(bool withLine);
    void Decline();
    // The request on the line finishes and no more go out. The read-back is
    // not cancelled: what was written is checked either way.
    void Cancel();

    // From the start until Ended, the time the front end asks included.
    bool Running() const { return m_state != State::Idle; }

    // A step begins (done 0) or moves on.
    Event<Step, int, int>& Progress() { return m_progress; }
    // The configuration as read, before it is saved or compared.
    Event<const ModuleConfig&>& Read() { return m_read; }
    // Load: what differs, in write order; the transfer waits for an answer.
    Event<const std::vector<ConfigDifference>&>& Compared() { return m_compared; }
    // Load: a field's write was answered (the values: Now() and Next()).
    Event<const FieldRef&>& FieldWritten() { return m_fieldWritten; }
    Event<const TransferEnd&>& Ended() { return m_ended; }

    const ModuleConfig& Now() const { return m_now; }
    const ModuleConfig& Next() const { return m_next; }

    // What the module holds after a load, as far as anyone knows: what was
    // read before, each write read back as written, and what the read-back
    // found where it differs.
    static KnownConfig ModuleAsItNowIs(const ModuleConfig& now, const ModuleConfig& next,
                                       const RestoreReport& sorted, const RegisterImage& readBack);

  private:
    enum class State { Idle, Reading, Asking, Writing, ReadingBack };

    void StartRead(std::uint8_t station);
    void ReadEnded(const RequestSequence::Result& r);
    void StartReadBack(const RequestSequence::Result& writing);
    void Report(TransferEnd::ReadBack end, const RequestSequence::Result& run);
    void End(TransferEnd end);
    void PortClosed();

    Session& m_session;
    RequestSequence m_sequence;
    State m_state = State::Idle;
    bool m_load = false;
    std::uint8_t m_station = 1;
    QString m_path;
    ModuleConfig m_now;
    ModuleConfig m_next;
    std::vector<ModbusRequest> m_reads;
    RegisterImage m_image;
    std::vector<ConfigWrite> m_writes;
    std::vector<WriteStep> m_steps;
    RequestSequence::Result m_writing;
    // The fields the request that went out unanswered carried.
    std::size_t m_unansweredFields = 1;
    std::size_t m_portStateId = 0;

    Event<Step, int, int> m_progress;
    Event<const ModuleConfig&> m_read;
    Event<const std::vector<ConfigDifference>&> m_compared;
    Event<const FieldRef&> m_fieldWritten;
    Event<const TransferEnd&> m_ended;
};

}  // namespace velq
