#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "device/ModuleConfig.h"
#include "session/RequestSequence.h"
#include "session/WritePlan.h"

class QCheckBox;
class QDialog;

namespace Ui {
class frmMain;
}

namespace velq {

class WindowSide;

// 保存模块配置 and 载入模块配置: the module's whole configuration read through
// the window's request cycle into a file, and a file written back where it
// differs, in the same file format and order as velq-cli's backup and
// restore. Every read also fills the window's fields. It lives no longer
// than the window's request cycle.
class ConfigTransfer : public QObject {
    Q_OBJECT

  public:
    // form: the fields a read fills and the station box it reads.
    ConfigTransfer(WindowSide& window, Ui::frmMain& form);
    ~ConfigTransfer() override;

    void SaveConfig();
    void LoadConfig();
    bool Running() const { return m_running; }
    // The port went away or was closed: the run ends where it is.
    void PortClosed();

    // The progress dialog of the step that runs, for tests to cancel.
    QProgressDialog* Progress() const;

    // Shows a configuration in the window's fields: the line settings, the
    // sensor type, and the per-channel fields for the channel chosen in CHx
    // (CH1, chosen, when none is).
    void ShowInWindow(const ModuleConfig& config);

    // The module as far as it is known after a load: a configuration, and
    // the fields of it that nobody knows (shown without a value).
    struct Shown {
        ModuleConfig config;
        std::vector<FieldRef> unknown;
    };
    void ShowInWindow(const Shown& shown);
    static Shown ModuleAsItNowIs(const ModuleConfig& now, const ModuleConfig& next,
                                 const RestoreReport& sorted, const RegisterImage& readBack);

  private:
    // Station 0 reaches every module of a bus: said, and confirmed by the
    // operator, before anything goes on the line. True to go on.
    bool ConfirmBroadcast(std::uint8_t station, bool load);
    using ReadDone = std::function<void(std::optional<ModuleConfig> config)>;
    // Reads the whole configuration; on a failure or a cancel it has said so
    // and hands on nothing. `what` names the operation in what it says.
    void ReadModule(std::uint8_t station, const QString& what, ReadDone done);
    // Keeps each reply to `reads` in `image` and moves the progress bar on; a
    // reply of the wrong length stops the run.
    RequestSequence::ReplyHandler StoreReplies(std::vector<ModbusRequest> reads,
                                               std::shared_ptr<RegisterImage> image);
    void AskAndWrite(std::uint8_t station, const ModuleConfig& now, const ModuleConfig& next);
    void Write(std::uint8_t station, const ModuleConfig& now, const ModuleConfig& next,
               std::vector<ConfigWrite> writes);
    void ReadBack(std::uint8_t station, const ModuleConfig& now, const ModuleConfig& next,
                  const std::vector<ConfigWrite>& writes, const RequestSequence::Result& writing);
    // Says what was written of `writes`, what did not read back as written,
    // what went out without an answer, and why a step failed.
    void Report(const ModuleConfig& now, const ModuleConfig& next,
                const std::vector<ConfigWrite>& writes, const RequestSequence::Result& writing,
                const RegisterImage& readBack, const QString& readBackFailure);

    std::optional<std::uint8_t> Station();
    // The station for a new transfer: nothing while one runs, and nothing,
    // after saying why, when the port is closed or the address is refused.
    std::optional<std::uint8_t> StationToStart();
    void ShowProgress(const QString& text, int steps);
    void CloseProgress();
    void Finish();
    void Tell(const QString& text, bool warning);
    // Why a run failed, in the operator's words.
    static QString ReasonOf(const RequestSequence::Result& r);
    // The fields a read covers, as velq-cli names them.
    static QString FieldsOf(const ModbusRequest& read);

    WindowSide& m_window;
    Ui::frmMain& m_form;
    // The fields the request that went out unanswered carried.
    std::size_t m_unansweredFields = 1;
    RequestSequence m_sequence;
    QPointer<QProgressDialog> m_progress;
    bool m_running = false;
};

}  // namespace velq
