/*
 * Runs the saving and loading of a module's configuration from the window: it gathers the station
 * and the file, hands the work to ModuleTransfer and turns that object's events into dialogs,
 * field values and monitor lines. Both ways start at StationToStart and ConfirmBroadcast and
 * finish in OnEnded. In between, a load comes back through AskAndWrite, which answers the transfer
 * with Write or Decline. The constructor's subscriptions carry all of this, and the destructor
 * takes them back. Between events it keeps the open progress dialog and the station named in the
 * change summary.
 */
#include "app/ConfigTransfer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/AppDialogs.h"
#include "app/AppServices.h"
#include "app/OutcomeText.h"
#include "app/WindowSide.h"
#include "device/NumberInput.h"
#include "modbus/RequestCycle.h"
#include "serial/HexText.h"
#include "serial/cComm.h"
#include "session/Session.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

QString FileFilter() {
    return QCoreApplication::translate("ConfigTransfer", "模块配置 (*.json);;所有文件 (*)");
}

// Decimal first, then the HexWord form in brackets. Report uses it for a read-back word, which it
// shows raw and not as field text.
QString WordText(std::uint16_t word) {
    return QStringLiteral("%1 (%2)").arg(word).arg(HexWord(word));
}

}  // namespace

// The handlers capture this, so each Attach id is kept for the destructor. The window must have
// its session by now, since m_transfer is bound to that session's object.
ConfigTransfer::ConfigTransfer(WindowSide& window, Ui::frmMain& form)
    : m_window(window), m_form(form), m_transfer(window.session().Transfer()) {
    m_progressId = m_transfer.Progress().Attach(
        [this](ModuleTransfer::Step step, int done, int total) { OnProgress(step, done, total); });
    m_readId = m_transfer.Read().Attach([this](const ModuleConfig& read) { ShowInWindow(read); });
    m_comparedId = m_transfer.Compared().Attach(
        [this](const std::vector<ConfigDifference>& diffs) { AskAndWrite(diffs); });
    m_writtenId = m_transfer.FieldWritten().Attach([this](const FieldRef& field) {
        m_window.AddMonitorLine(QCoreApplication::translate("ConfigTransfer", "已写入 %1: %2 → %3")
                                    .arg(FieldName(field), FieldText(m_transfer.Now(), field),
                                         FieldText(m_transfer.Next(), field)));
    });
    m_endedId = m_transfer.Ended().Attach([this](const TransferEnd& end) { OnEnded(end); });
}

QProgressDialog* ConfigTransfer::Progress() const {
    return m_progress.data();
}

// Detaching comes first, so that no event reaches an object that is being destroyed. If the parent
// window has already deleted the dialog, the QPointer is null and the delete does nothing.
ConfigTransfer::~ConfigTransfer() {
    m_transfer.Progress().Detach(m_progressId);
    m_transfer.Read().Detach(m_readId);
    m_transfer.Compared().Detach(m_comparedId);
    m_transfer.FieldWritten().Detach(m_writtenId);
    m_transfer.Ended().Detach(m_endedId);
    delete m_progress.data();
}

bool ConfigTransfer::Running() const {
    return m_transfer.Running();
}

// Address 0 is passed on like others if ParseField accepts it, and ConfirmBroadcast deals with it.
// A refused text is reported here, so callers just give up on nullopt.
std::optional<std::uint8_t> ConfigTransfer::Station() {
    const ScaledNumber n = ParseField(m_form.Slaveaddr->text(), kStationField);
    if (n.status != NumberStatus::Ok) {
        m_window.Hooks().MessageBox(NumberRefusal(kStationField, n.status), QString(),
                                    kNumberRefusalIcon);
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(n.value);
}

// The order decides what is said: a running transfer ends the call silently, a closed port is
// told, and only then is the station box judged. With the port closed and a bad address, the
// operator sees one box, about the port.
std::optional<std::uint8_t> ConfigTransfer::StationToStart() {
    if (Running())
        return std::nullopt;
    if (!m_window.session().comm().PortOpen()) {
        Tell(QCoreApplication::translate("ConfigTransfer", "串口未打开!"), false);
        return std::nullopt;
    }
    return Station();
}

void ConfigTransfer::Tell(const QString& text, bool warning) {
    m_window.Hooks().MessageBox(text, QString(), warning ? MsgIcon::Warning : MsgIcon::Information);
}

// One dialog serves steps that follow each other: the first call builds it, later calls change its
// label and range and set the bar back to 0.
void ConfigTransfer::ShowProgress(const QString& text, int steps) {
    if (!m_progress) {
        m_progress = new QProgressDialog(&m_window.Widget());
        m_progress->setObjectName(QStringLiteral("ConfigProgress"));
        m_progress->setWindowTitle(m_window.services().system.AppTitle);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        // A full bar would otherwise reset and hide the dialog, though another step or the end
        // event is still to come. CloseProgress is what removes it.
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setCancelButtonText(QCoreApplication::translate("ConfigTransfer", "取消"));
        connect(m_progress, &QProgressDialog::canceled, this, [this] { m_transfer.Cancel(); });
    }
    m_progress->setLabelText(text);
    m_progress->setRange(0, steps);
    m_progress->setValue(0);
    m_progress->show();
}

// The delete sets the QPointer to null, so a second call does nothing and ShowProgress knows that
// it has to build a new dialog. The new one has its cancel button enabled again after a read-back
// disabled it.
void ConfigTransfer::CloseProgress() {
    delete m_progress.data();
}

// A report with done at 0 opens a step: 0 of 6 sets the step's text and a range of 0 to 6, and a
// later 4 of 6 just moves the bar to 4. A later report with no dialog open is dropped.
void ConfigTransfer::OnProgress(ModuleTransfer::Step step, int done, int total) {
    if (done == 0) {
        switch (step) {
            case ModuleTransfer::Step::Reading:
                return ShowProgress(
                    QCoreApplication::translate("ConfigTransfer", "正在读取模块配置…"), total);
            case ModuleTransfer::Step::Writing:
                return ShowProgress(
                    QCoreApplication::translate("ConfigTransfer", "正在写入模块配置…"), total);
            case ModuleTransfer::Step::ReadingBack:
                ShowProgress(QCoreApplication::translate("ConfigTransfer", "正在读回写入的寄存器…"),
                             total);
                // Reading back is not cancelled: what was written is checked either way.
                if (QPushButton* cancel = m_progress->findChild<QPushButton*>())
                    cancel->setEnabled(false);
                return;
        }
    }
    if (m_progress)
        m_progress->setValue(done);
}

// A request that was not taken has refused set, and one that was taken but went wrong has ended
// set; with neither, the reply itself did not fit. Among the refusals, whatever is not a full
// queue or a running detection is told as a closed port.
QString ConfigTransfer::ReasonOf(const RequestSequence::Result& r) {
    if (r.refused) {
        switch (*r.refused) {
            case RequestCycle::SubmitResult::QueueFull:
                return QCoreApplication::translate("ConfigTransfer", "请求过多");
            case RequestCycle::SubmitResult::Detecting:
                return QCoreApplication::translate("ConfigTransfer", "正在自动查找");
            default:
                return QCoreApplication::translate("ConfigTransfer", "串口未打开");
        }
    }
    // Dropped only when the port was closed under the run.
    if (r.ended)
        return r.ended->kind == OutcomeKind::Dropped
                   ? QCoreApplication::translate("ConfigTransfer", "串口已关闭")
                   : OutcomeReason(*r.ended);
    // The one refusal of a reply: it does not carry what was asked for.
    return QCoreApplication::translate("ConfigTransfer", "应答不符 (长度)");
}

// Names the fields whose register lies from address up to, but not including, address + count:
// address 10 with count 4 covers 10 to 13. One or two names are listed in full; from three on only
// the first and last in AllFields order appear.
QString ConfigTransfer::FieldsOf(const ModbusRequest& read) {
    QStringList names;
    for (const FieldRef& ref : AllFields()) {
        const std::uint16_t r = FieldRegister(ref);
        if (r >= read.address && r < read.address + read.count)
            names << FieldName(ref);
    }
    if (names.size() > 2)
        return names.front() + QStringLiteral(" … ") + names.back();
    return names.join(QStringLiteral(", "));
}

// Fills the fields from the configuration first and blanks the unknown ones afterwards; the other
// order would write old values back over the blanks.
void ConfigTransfer::ShowInWindow(const KnownConfig& shown) {
    ShowInWindow(shown.config);
    // A field whose value nobody knows shows no value rather than an old one.
    Ui::frmMain& ui = m_form;
    // Read after the other overload has run, as that may have just chosen CH1. Taken earlier it
    // could be -1, and no channel field would be blanked.
    const int ch = ui.CHx->currentIndex();
    for (const FieldRef& f : shown.unknown) {
        // The window has one set of channel widgets. With CHx at index 0, an unknown limit of
        // channel index 3 must not blank the value shown for index 0.
        if (IsChannelField(f.field) && f.channel != ch)
            continue;
        switch (f.field) {
            case ConfigField::Station:
                ui.fhGPRSaddr->setText(QCoreApplication::translate("ConfigTransfer", "未知"));
                break;
            case ConfigField::Baud:
                ui.bt->setCurrentIndex(-1);
                break;
            case ConfigField::Parity:
                ui.usart_PS->setCurrentIndex(-1);
                break;
            case ConfigField::StopBits:
                ui.usart_stop->setCurrentIndex(-1);
                break;
            case ConfigField::SensorType:
                ui.Array_type->setCurrentIndex(-1);
                break;
            case ConfigField::InputType:
                ui.Analog_type1->setCurrentIndex(-1);
                break;
            case ConfigField::InputEnable:
                ui.CV_EN->setCurrentIndex(-1);
                break;
            case ConfigField::UpperLimit:
                ui.Conversion_H->setText(QCoreApplication::translate("ConfigTransfer", "未知"));
                break;
            case ConfigField::LowerLimit:
                ui.Conversion_L->setText(QCoreApplication::translate("ConfigTransfer", "未知"));
                break;
            case ConfigField::Calibration:
                ui.just1->setText(QCoreApplication::translate("ConfigTransfer", "未知"));
                break;
        }
    }
}

// The codes for baud rate, parity, stop bits, sensor type, input type and enable are used directly
// as combo indexes, so the form's items must stand in the order of the codes. Reordering them
// would show wrong settings without an error.
void ConfigTransfer::ShowInWindow(const ModuleConfig& config) {
    Ui::frmMain& ui = m_form;
    ui.fhGPRSaddr->setText(FieldText(config, {ConfigField::Station}));
    ui.bt->setCurrentIndex(config.baud);
    ui.usart_PS->setCurrentIndex(config.parity);
    ui.usart_stop->setCurrentIndex(config.stop);
    ui.Array_type->setCurrentIndex(config.sensorType);
    // The index is used on config.channels below, where -1 cast to size_t would lie far outside
    // the array.
    if (ui.CHx->currentIndex() < 0)
        ui.CHx->setCurrentIndex(0);
    const int ch = ui.CHx->currentIndex();
    const ChannelConfig& c = config.channels[static_cast<std::size_t>(ch)];
    ui.Analog_type1->setCurrentIndex(c.type);
    ui.CV_EN->setCurrentIndex(c.enable);
    ui.Conversion_H->setText(FieldText(config, {ConfigField::UpperLimit, ch}));
    ui.Conversion_L->setText(FieldText(config, {ConfigField::LowerLimit, ch}));
    ui.just1->setText(FieldText(config, {ConfigField::Calibration, ch}));
}

// Asks only for station 0. Escape or closing the dialog counts as no, like the cancel button. A no
// leaves its monitor line here, so callers return without another message.
bool ConfigTransfer::ConfirmBroadcast(std::uint8_t station, bool load) {
    if (station != 0)
        return true;
    const QString title = load ? QCoreApplication::translate("ConfigTransfer", "载入模块配置")
                               : QCoreApplication::translate("ConfigTransfer", "保存模块配置");
    QDialog dialog(&m_window.Widget());
    dialog.setObjectName(QStringLiteral("BroadcastConfirm"));
    dialog.setWindowTitle(title);
    auto* text =
        new QLabel(load ? QCoreApplication::translate(
                              "ConfigTransfer", "站地址为0 (广播): 总线上的每个模块都会被写入")
                        : QCoreApplication::translate("ConfigTransfer",
                                                      "站地址为0 (广播): 总线上的每个模块都会应答"),
                   &dialog);
    text->setObjectName(QStringLiteral("BroadcastText"));
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* go = buttons->addButton(QCoreApplication::translate("ConfigTransfer", "继续"),
                                         QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QCoreApplication::translate("ConfigTransfer", "取消"),
                                             QDialogButtonBox::RejectRole);
    // Writing every module at once is what a slip of Enter must not do.
    (load ? cancel : go)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    if (ExecDialog(m_window.services(), dialog) == QDialog::Accepted)
        return true;
    m_window.AddMonitorLine(
        load ? QCoreApplication::translate("ConfigTransfer", "载入模块配置已取消: 站地址为0")
             : QCoreApplication::translate("ConfigTransfer", "保存模块配置已取消: 站地址为0"));
    return false;
}

// Station, broadcast question and file name can each end the call before anything is sent; an
// empty path means that no file was chosen. Writing the file is left to the transfer, whose result
// comes back as Saved or SaveFailed.
void ConfigTransfer::SaveConfig() {
    const auto station = StationToStart();
    if (!station || !ConfirmBroadcast(*station, false))
        return;
    const QString path = SaveFileName(
        m_window.services(), &m_window.Widget(), FileKind::Config,
        QCoreApplication::translate("ConfigTransfer", "保存模块配置 (站地址 %1)").arg(*station),
        QStringLiteral("velq-%1.json")
            .arg(m_window.Now().toString(QStringLiteral("yyyyMMdd-hhmmss"))),
        FileFilter());
    if (path.isEmpty())
        return;
    m_station = *station;
    m_transfer.Save(*station, path);
}

// The file is read and checked before the transfer starts, so an unreadable or invalid one costs
// no request on the line.
void ConfigTransfer::LoadConfig() {
    const auto station = StationToStart();
    if (!station || !ConfirmBroadcast(*station, true))
        return;
    const QString path = OpenFileName(
        m_window.services(), &m_window.Widget(), FileKind::Config,
        QCoreApplication::translate("ConfigTransfer", "载入模块配置 (站地址 %1)").arg(*station),
        FileFilter());
    if (path.isEmpty())
        return;
    const auto file = ModuleTransfer::ReadFile(path);
    // Both failures must be ruled out before std::get, which throws when the variant holds
    // something else. Passing both texts in one arg call keeps a path that itself contains %2
    // intact; chained calls would replace it.
    if (const auto* failure = std::get_if<FileFailure>(&file))
        return Tell(QCoreApplication::translate("ConfigTransfer", "无法打开配置文件: %1\n%2")
                        .arg(path, failure->Reason()),
                    true);
    if (const auto* refusal = std::get_if<ConfigRefusal>(&file))
        return Tell(QCoreApplication::translate("ConfigTransfer", "配置文件无效: %1\n%2")
                        .arg(path, RefusalText(*refusal)),
                    true);
    // Set before Load, because AskAndWrite prints it in the heading when the comparison arrives.
    m_station = *station;
    m_transfer.Load(*station, std::get<ModuleConfig>(file));
}

// Each way out calls either Write or Decline, so the transfer gets an answer. The progress dialog
// goes first, so that two modal dialogs do not stand over the window at once.
void ConfigTransfer::AskAndWrite(const std::vector<ConfigDifference>& diffs) {
    CloseProgress();
    bool lineDiffers = false;
    for (const ConfigDifference& d : diffs)
        lineDiffers = lineDiffers || IsLineField(d.field.field);

    QDialog dialog(&m_window.Widget());
    dialog.setObjectName(QStringLiteral("ConfigChanges"));
    dialog.setWindowTitle(QCoreApplication::translate("ConfigTransfer", "载入模块配置"));
    dialog.resize(560, 480);
    auto* heading =
        new QLabel(QCoreApplication::translate(
                       "ConfigTransfer", "站地址 %1: 以下 %2 项与模块当前的配置不同, 将写入模块:")
                       .arg(QString::number(m_station), QString::number(diffs.size())),
                   &dialog);
    auto* table = new QTableWidget(static_cast<int>(diffs.size()), 3, &dialog);
    table->setObjectName(QStringLiteral("ConfigChangesTable"));
    table->setHorizontalHeaderLabels({QCoreApplication::translate("ConfigTransfer", "字段"),
                                      QCoreApplication::translate("ConfigTransfer", "当前"),
                                      QCoreApplication::translate("ConfigTransfer", "新值")});
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // Write takes only the checkbox's state, so an edited cell would change nothing in the module.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < static_cast<int>(diffs.size()); ++row) {
        const ConfigDifference& d = diffs[static_cast<std::size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(FieldName(d.field)));
        table->setItem(row, 1, new QTableWidgetItem(d.now));
        table->setItem(row, 2, new QTableWidgetItem(d.next));
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto* withLine =
        new QCheckBox(QCoreApplication::translate(
                          "ConfigTransfer", "同时写入通信参数 (站地址、波特率、校验、停止位)"),
                      &dialog);
    withLine->setObjectName(QStringLiteral("ConfigWithLine"));
    // The box starts unchecked, so line settings are written only on an explicit tick. Without a
    // line difference it is disabled and stays false. If only line fields differ and it is left
    // empty, the run ends as LineOnly.
    withLine->setEnabled(lineDiffers);
    auto* reminder =
        new QLabel(QCoreApplication::translate(
                       "ConfigTransfer", "通信参数在模块重启后生效; 之后须以新的参数打开串口。"),
                   &dialog);
    reminder->setEnabled(lineDiffers);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QCoreApplication::translate("ConfigTransfer", "写入"),
                       QDialogButtonBox::AcceptRole);
    buttons->addButton(QCoreApplication::translate("ConfigTransfer", "取消"),
                       QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(heading);
    layout->addWidget(table, 1);
    layout->addWidget(withLine);
    layout->addWidget(reminder);
    layout->addWidget(buttons);

    if (ExecDialog(m_window.services(), dialog) != QDialog::Accepted)
        return m_transfer.Decline();
    m_transfer.Write(withLine->isChecked());
}

// Removes the progress dialog first, so that no message box opens over it. Failures get a warning
// box, a load with nothing to write an information box, and a cancel, a decline or a finished save
// only a monitor line. A load that got as far as writing goes to Report, which picks the icon by
// the result.
void ConfigTransfer::OnEnded(const TransferEnd& end) {
    CloseProgress();
    using Kind = TransferEnd::Kind;
    switch (end.kind) {
        case Kind::ReadFailed:
            return Tell(
                end.load
                    ? QCoreApplication::translate("ConfigTransfer", "载入模块配置失败: 读取 %1: %2")
                          .arg(FieldsOf(end.failedRead), ReasonOf(end.run))
                    : QCoreApplication::translate("ConfigTransfer", "保存模块配置失败: 读取 %1: %2")
                          .arg(FieldsOf(end.failedRead), ReasonOf(end.run)),
                true);
        case Kind::Cancelled:
            return m_window.AddMonitorLine(
                end.load ? QCoreApplication::translate("ConfigTransfer", "载入模块配置已取消")
                         : QCoreApplication::translate("ConfigTransfer", "保存模块配置已取消"));
        case Kind::BadRegisters:
            return Tell(
                end.load ? QCoreApplication::translate("ConfigTransfer", "载入模块配置失败: %1: %2")
                               .arg(end.refusal.place, end.refusal.reason)
                         : QCoreApplication::translate("ConfigTransfer", "保存模块配置失败: %1: %2")
                               .arg(end.refusal.place, end.refusal.reason),
                true);
        case Kind::SaveFailed:
            return Tell(QCoreApplication::translate("ConfigTransfer", "保存模块配置失败: %1\n%2")
                            .arg(end.path, end.fileFailure->Reason()),
                        true);
        case Kind::Saved:
            return m_window.AddMonitorLine(
                QCoreApplication::translate("ConfigTransfer", "模块配置已保存: %1").arg(end.path));
        case Kind::Same:
            return Tell(
                QCoreApplication::translate("ConfigTransfer", "模块配置与文件相同, 无需写入。"),
                false);
        case Kind::Declined:
            return m_window.AddMonitorLine(
                QCoreApplication::translate("ConfigTransfer", "载入模块配置已取消, 未写入"));
        case Kind::LineOnly:
            return Tell(QCoreApplication::translate(
                            "ConfigTransfer", "未写入: 只有通信参数不同, 而未选择写入通信参数。"),
                        false);
        case Kind::Loaded:
            return Report(end);
    }
}

// Builds one summary from the sorted groups of writes: confirmed, read back differently, sent
// without an answer, and not written. Unanswered fields get monitor lines of their own first, then
// the window's fields are refreshed, so they already match the text when the box opens.
void ConfigTransfer::Report(const TransferEnd& end) {
    const RestoreReport& sorted = end.sorted;
    const RequestSequence::Result& writing = end.writing;
    const std::size_t done = writing.answered;
    for (const ConfigWrite& w : sorted.unanswered)
        m_window.AddMonitorLine(
            QCoreApplication::translate("ConfigTransfer", "可能已写入 %1: %2 → 未知")
                .arg(FieldName(w.field), FieldText(end.now, w.field)));
    ShowInWindow(end.shown);

    // Stays empty unless the read-back failed, and the code below uses that as its test. A closed
    // port gives only the reason; a failed read also names its fields.
    QString readBackFailure;
    if (end.readBackEnd == TransferEnd::ReadBack::PortClosed)
        readBackFailure = QCoreApplication::translate("ConfigTransfer", "串口未打开");
    else if (end.readBackEnd == TransferEnd::ReadBack::Failed)
        readBackFailure =
            FieldsOf(end.readBackRead) + QStringLiteral(": ") + ReasonOf(end.readBackRun);

    QStringList lines;
    // Picks the warning icon. A cancel alone does not set it, while a failed write, a failed
    // read-back or a mismatch does.
    bool trouble = !sorted.unconfirmed.empty() || !readBackFailure.isEmpty();
    // failedAt is an index into end.writes, so both have to come from the same run. Without a
    // failure, a cancel is mentioned only if it left something out: with 3 of 5 writes answered it
    // is, with 5 of 5 it is not.
    if (writing.failedAt) {
        trouble = true;
        lines << QCoreApplication::translate("ConfigTransfer", "写入 %1 失败: %2")
                     .arg(FieldName(end.writes[*writing.failedAt].field), ReasonOf(writing));
    } else if (writing.cancelled && done < end.writes.size()) {
        lines << QCoreApplication::translate("ConfigTransfer", "写入已取消。");
    }
    lines << QCoreApplication::translate("ConfigTransfer", "已写入 %1 项, 共 %2 项。")
                 .arg(QString::number(done), QString::number(end.writes.size()));
    const auto names = [](const std::vector<ConfigWrite>& list) {
        QStringList n;
        for (const ConfigWrite& w : list)
            n << FieldName(w.field);
        return n.join(QStringLiteral(", "));
    };
    if (!sorted.unanswered.empty())
        lines << QCoreApplication::translate("ConfigTransfer",
                                             "可能已写入 (已发出, 未得到应答, 现值未知): %1")
                     .arg(names(sorted.unanswered));
    if (!sorted.notWritten.empty())
        lines << QCoreApplication::translate("ConfigTransfer", "未写入: %1")
                     .arg(names(sorted.notWritten));
    // With no answered write and nothing unconfirmed, the last branch loops over nothing and adds
    // no line, so the summary does not claim a match when nothing was there to compare.
    if (!readBackFailure.isEmpty()) {
        lines << QCoreApplication::translate("ConfigTransfer", "读回失败 (%1): 写入的值未经确认。")
                     .arg(readBackFailure);
    } else if (done > 0 && sorted.unconfirmed.empty()) {
        lines << QCoreApplication::translate("ConfigTransfer", "读回: 全部与写入的值相符。");
    } else {
        for (const ConfigWrite& u : sorted.unconfirmed) {
            // A register without an entry in the read-back is shown as missing, not as 0.
            const auto it = end.readBack.find(FieldRegister(u.field));
            lines << QCoreApplication::translate("ConfigTransfer", "读回不符: %1 写入 %2, 读回 %3")
                         .arg(FieldName(u.field), FieldText(end.next, u.field),
                              it == end.readBack.end()
                                  ? QCoreApplication::translate("ConfigTransfer", "无")
                                  : WordText(it->second));
        }
    }
    // The reminder counts unanswered writes too, because the module may have taken them. Fields
    // known as not written do not count.
    const auto touchesLine = [](const std::vector<ConfigWrite>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const ConfigWrite& w) { return IsLineField(w.field.field); });
    };
    if (touchesLine(sorted.confirmed) || touchesLine(sorted.unconfirmed) ||
        touchesLine(sorted.unanswered))
        lines << QCoreApplication::translate("ConfigTransfer", "通信参数在模块重启后生效。");
    // Logged before the box opens, with the same lines joined by spaces to fit one monitor line.
    m_window.AddMonitorLine(QCoreApplication::translate("ConfigTransfer", "载入模块配置: %1")
                                .arg(lines.join(QStringLiteral(" "))));
    Tell(lines.join(QStringLiteral("\n")), trouble);
}

}  // namespace velq
