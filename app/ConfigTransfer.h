#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <optional>
#include <vector>

#include "device/ModuleConfig.h"
#include "session/ModuleTransfer.h"
#include "session/RequestSequence.h"

namespace Ui {
class frmMain;
}

namespace velq {

class WindowSide;

// 保存模块配置 and 载入模块配置 in the window: the station box, the file
// dialogs, the broadcast question, the change summary, the progress dialog
// and every text said. The steps themselves are the session's
// (ModuleTransfer); every read also fills the window's fields. It lives no
// longer than the window's session.
class ConfigTransfer : public QObject {
    Q_OBJECT

  public:
    // form: the fields a read fills and the station box it reads.
    ConfigTransfer(WindowSide& window, Ui::frmMain& form);
    ~ConfigTransfer() override;

    void SaveConfig();
    void LoadConfig();
    bool Running() const;

    // The progress dialog of the step that runs, for tests to cancel.
    QProgressDialog* Progress() const;

    // Shows a configuration in the window's fields: the line settings, the
    // sensor type, and the per-channel fields for the channel chosen in CHx
    // (CH1, chosen, when none is).
    void ShowInWindow(const ModuleConfig& config);
    // The same, and the fields nobody knows shown without a value.
    void ShowInWindow(const KnownConfig& shown);

  private:
    // Station 0 reaches every module of a bus: said, and confirmed by the
    // operator, before anything goes on the line. True to go on.
    bool ConfirmBroadcast(std::uint8_t station, bool load);
    void OnProgress(ModuleTransfer::Step step, int done, int total);
    void AskAndWrite(const std::vector<ConfigDifference>& diffs);
    void OnEnded(const TransferEnd& end);
    // Says what was written, what did not read back as written, what went
    // out without an answer, and why a step failed.
    void Report(const TransferEnd& end);

    std::optional<std::uint8_t> Station();
    // The station for a new transfer: nothing while one runs, and nothing,
    // after saying why, when the port is closed or the address is refused.
    std::optional<std::uint8_t> StationToStart();
    void ShowProgress(const QString& text, int steps);
    void CloseProgress();
    void Tell(const QString& text, bool warning);
    // Why a run failed, in the operator's words.
    static QString ReasonOf(const RequestSequence::Result& r);
    // The fields a read covers, as velq-cli names them.
    static QString FieldsOf(const ModbusRequest& read);

    WindowSide& m_window;
    Ui::frmMain& m_form;
    ModuleTransfer& m_transfer;
    std::uint8_t m_station = 1;
    QPointer<QProgressDialog> m_progress;
    Event<>::Id m_progressId = 0;
    Event<>::Id m_readId = 0;
    Event<>::Id m_comparedId = 0;
    Event<>::Id m_writtenId = 0;
    Event<>::Id m_endedId = 0;
};

}  // namespace velq
