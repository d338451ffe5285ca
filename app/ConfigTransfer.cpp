#include "app/ConfigTransfer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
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
#include "session/SafeFile.h"
#include "session/Session.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

const QString kFileFilter = QStringLiteral("模块配置 (*.json);;所有文件 (*)");

QString WordText(std::uint16_t word) {
    return QStringLiteral("%1 (%2)").arg(word).arg(HexWord(word));
}

}  // namespace

ConfigTransfer::ConfigTransfer(WindowSide& window, Ui::frmMain& form)
    : m_window(window), m_form(form), m_sequence(window.session().cycle()) {}

QProgressDialog* ConfigTransfer::Progress() const {
    return m_progress.data();
}

ConfigTransfer::~ConfigTransfer() {
    delete m_progress.data();
}

std::optional<std::uint8_t> ConfigTransfer::Station() {
    const ScaledNumber n = ParseField(m_form.Slaveaddr->text(), kStationField);
    if (n.status != NumberStatus::Ok) {
        m_window.Hooks().MessageBox(NumberRefusal(kStationField, n.status), QString(),
                                    kNumberRefusalIcon);
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(n.value);
}

std::optional<std::uint8_t> ConfigTransfer::StationToStart() {
    if (m_running)
        return std::nullopt;
    if (!m_window.session().comm().PortOpen()) {
        Tell(QStringLiteral("串口未打开!"), false);
        return std::nullopt;
    }
    return Station();
}

void ConfigTransfer::Tell(const QString& text, bool warning) {
    m_window.Hooks().MessageBox(text, QString(), warning ? MsgIcon::Warning : MsgIcon::Information);
}

void ConfigTransfer::ShowProgress(const QString& text, int steps) {
    if (!m_progress) {
        m_progress = new QProgressDialog(&m_window.Widget());
        m_progress->setObjectName(QStringLiteral("ConfigProgress"));
        m_progress->setWindowTitle(m_window.services().system.AppTitle);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setCancelButtonText(QCoreApplication::translate("ConfigTransfer", "取消"));
        connect(m_progress, &QProgressDialog::canceled, this, [this] { m_sequence.Cancel(); });
    }
    m_progress->setLabelText(text);
    m_progress->setRange(0, steps);
    m_progress->setValue(0);
    m_progress->show();
}

void ConfigTransfer::CloseProgress() {
    delete m_progress.data();
}

QString ConfigTransfer::ReasonOf(const RequestSequence::Result& r) {
    if (r.refused) {
        switch (*r.refused) {
            case RequestCycle::SubmitResult::QueueFull:
                return QStringLiteral("请求过多");
            case RequestCycle::SubmitResult::Detecting:
                return QStringLiteral("正在自动查找");
            default:
                return QStringLiteral("串口未打开");
        }
    }
    // Dropped only when the window closed the port under the run.
    if (r.ended)
        return r.ended->kind == OutcomeKind::Dropped ? QStringLiteral("串口已关闭")
                                                     : OutcomeReason(*r.ended);
    return QString::fromStdString(r.handlerRefusal);
}

void ConfigTransfer::Finish() {
    CloseProgress();
    m_running = false;
}

void ConfigTransfer::PortClosed() {
    // The cycle has dropped what was waiting: nothing more will answer.
    Outcome closed;
    closed.kind = OutcomeKind::Dropped;
    m_sequence.Abort(closed);
}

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

void ConfigTransfer::ShowInWindow(const Shown& shown) {
    ShowInWindow(shown.config);
    // A field whose value nobody knows shows no value rather than an old one.
    Ui::frmMain& ui = m_form;
    const int ch = ui.CHx->currentIndex();
    for (const FieldRef& f : shown.unknown) {
        if (IsChannelField(f.field) && f.channel != ch)
            continue;
        switch (f.field) {
            case ConfigField::Station:
                ui.fhGPRSaddr->setText(QStringLiteral("未知"));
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
                ui.Conversion_H->setText(QStringLiteral("未知"));
                break;
            case ConfigField::LowerLimit:
                ui.Conversion_L->setText(QStringLiteral("未知"));
                break;
            case ConfigField::Calibration:
                ui.just1->setText(QStringLiteral("未知"));
                break;
        }
    }
}

void ConfigTransfer::ShowInWindow(const ModuleConfig& config) {
    Ui::frmMain& ui = m_form;
    ui.fhGPRSaddr->setText(FieldText(config, {ConfigField::Station}));
    ui.bt->setCurrentIndex(config.baud);
    ui.usart_PS->setCurrentIndex(config.parity);
    ui.usart_stop->setCurrentIndex(config.stop);
    ui.Array_type->setCurrentIndex(config.sensorType);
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

RequestSequence::ReplyHandler ConfigTransfer::StoreReplies(std::vector<ModbusRequest> reads,
                                                           std::shared_ptr<RegisterImage> image) {
    return [this, reads = std::move(reads), image = std::move(image)](std::size_t index,
                                                                      const Bytes& reply) {
        if (!StoreReadReply(reads[index], reply, *image))
            return QStringLiteral("应答不符 (长度)").toStdString();
        if (m_progress)
            m_progress->setValue(static_cast<int>(index + 1));
        return std::string();
    };
}

void ConfigTransfer::ReadModule(std::uint8_t station, const QString& what, ReadDone done) {
    const std::vector<ModbusRequest> reads = ConfigReads(station);
    ShowProgress(QStringLiteral("正在读取模块配置…"), static_cast<int>(reads.size()));
    auto image = std::make_shared<RegisterImage>();
    m_sequence.Start(
        reads, StoreReplies(reads, image),
        [this, reads, image, what, done](const RequestSequence::Result& r) {
            if (r.failedAt) {
                Finish();
                Tell(QStringLiteral("%1失败: 读取 %2: %3")
                         .arg(what, FieldsOf(reads[*r.failedAt]), ReasonOf(r)),
                     true);
                return done(std::nullopt);
            }
            if (r.cancelled) {
                Finish();
                m_window.AddMonitorLine(what + QStringLiteral("已取消"));
                return done(std::nullopt);
            }
            auto config = ConfigFromRegisters(*image);
            if (const auto* refusal = std::get_if<ConfigRefusal>(&config)) {
                Finish();
                Tell(QStringLiteral("%1失败: %2: %3").arg(what, refusal->place, refusal->reason),
                     true);
                return done(std::nullopt);
            }
            const ModuleConfig& read = std::get<ModuleConfig>(config);
            ShowInWindow(read);
            done(read);
        });
}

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
    m_window.AddMonitorLine(title + QStringLiteral("已取消: 站地址为0"));
    return false;
}

void ConfigTransfer::SaveConfig() {
    const auto station = StationToStart();
    if (!station || !ConfirmBroadcast(*station, false))
        return;
    const QString path = SaveFileName(
        m_window.services(), &m_window.Widget(), FileKind::Config,
        QCoreApplication::translate("ConfigTransfer", "保存模块配置 (站地址 %1)").arg(*station),
        QStringLiteral("velq-%1.json")
            .arg(m_window.Now().toString(QStringLiteral("yyyyMMdd-hhmmss"))),
        kFileFilter);
    if (path.isEmpty())
        return;
    m_running = true;
    ReadModule(*station, QStringLiteral("保存模块配置"),
               [this, path](std::optional<ModuleConfig> config) {
                   if (!config)
                       return;
                   Finish();
                   // Written whole or not at all: a failed write leaves any old file as it was.
                   if (const auto failure = SaveWhole(path, ConfigToJson(*config)))
                       return Tell(QStringLiteral("保存模块配置失败: ") + path +
                                       QStringLiteral("\n") + failure->Reason(),
                                   true);
                   m_window.AddMonitorLine(QStringLiteral("模块配置已保存: ") + path);
               });
}

void ConfigTransfer::LoadConfig() {
    const auto station = StationToStart();
    if (!station || !ConfirmBroadcast(*station, true))
        return;
    const QString path = OpenFileName(
        m_window.services(), &m_window.Widget(), FileKind::Config,
        QCoreApplication::translate("ConfigTransfer", "载入模块配置 (站地址 %1)").arg(*station),
        kFileFilter);
    if (path.isEmpty())
        return;

    // Only a regular file is opened: a FIFO would hold the window in open().
    QFile file;
    if (const auto failure = OpenRegularForReading(path, file))
        return Tell(
            QStringLiteral("无法打开配置文件: ") + path + QStringLiteral("\n") + failure->Reason(),
            true);
    auto parsed = ConfigFromDevice(file);
    if (const auto* refusal = std::get_if<ConfigRefusal>(&parsed))
        return Tell(
            QStringLiteral("配置文件无效: ") + path + QStringLiteral("\n") + RefusalText(*refusal),
            true);
    const ModuleConfig next = std::get<ModuleConfig>(parsed);

    m_running = true;
    const std::uint8_t s = *station;
    ReadModule(s, QStringLiteral("载入模块配置"), [this, s, next](std::optional<ModuleConfig> now) {
        if (!now)
            return;
        CloseProgress();
        AskAndWrite(s, *now, next);
    });
}

void ConfigTransfer::AskAndWrite(std::uint8_t station, const ModuleConfig& now,
                                 const ModuleConfig& next) {
    const std::vector<ConfigDifference> diffs = DiffConfigs(now, next);
    if (diffs.empty()) {
        Finish();
        return Tell(QStringLiteral("模块配置与文件相同, 无需写入。"), false);
    }
    bool lineDiffers = false;
    for (const ConfigDifference& d : diffs)
        lineDiffers = lineDiffers || IsLineField(d.field.field);

    QDialog dialog(&m_window.Widget());
    dialog.setObjectName(QStringLiteral("ConfigChanges"));
    dialog.setWindowTitle(QCoreApplication::translate("ConfigTransfer", "载入模块配置"));
    dialog.resize(560, 480);
    auto* heading =
        new QLabel(QStringLiteral("站地址 %1: 以下 %2 项与模块当前的配置不同, 将写入模块:")
                       .arg(station)
                       .arg(diffs.size()),
                   &dialog);
    auto* table = new QTableWidget(static_cast<int>(diffs.size()), 3, &dialog);
    table->setObjectName(QStringLiteral("ConfigChangesTable"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("字段"), QStringLiteral("当前"), QStringLiteral("新值")});
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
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
        new QCheckBox(QStringLiteral("同时写入通信参数 (站地址、波特率、校验、停止位)"), &dialog);
    withLine->setObjectName(QStringLiteral("ConfigWithLine"));
    withLine->setEnabled(lineDiffers);
    auto* reminder =
        new QLabel(QStringLiteral("通信参数在模块重启后生效; 之后须以新的参数打开串口。"), &dialog);
    reminder->setEnabled(lineDiffers);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("写入"), QDialogButtonBox::AcceptRole);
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

    if (ExecDialog(m_window.services(), dialog) != QDialog::Accepted) {
        Finish();
        m_window.AddMonitorLine(QStringLiteral("载入模块配置已取消, 未写入"));
        return;
    }
    std::vector<ConfigWrite> writes = RestoreWrites(station, now, next, withLine->isChecked());
    if (writes.empty()) {
        Finish();
        return Tell(QStringLiteral("未写入: 只有通信参数不同, 而未选择写入通信参数。"), false);
    }
    Write(station, now, next, std::move(writes));
}

void ConfigTransfer::Write(std::uint8_t station, const ModuleConfig& now, const ModuleConfig& next,
                           std::vector<ConfigWrite> writes) {
    const std::vector<WriteStep> steps = PlanWrites(writes);
    m_unansweredFields = 1;
    std::vector<ModbusRequest> requests;
    for (const WriteStep& step : steps)
        requests.push_back(step.request);
    ShowProgress(QStringLiteral("正在写入模块配置…"), static_cast<int>(writes.size()));
    m_sequence.Start(
        requests,
        [this, writes, steps, now, next](std::size_t index, const Bytes&) {
            const WriteStep& step = steps[index];
            for (std::size_t i = step.first; i < step.first + step.count; ++i) {
                const FieldRef field = writes[i].field;
                m_window.AddMonitorLine(
                    QStringLiteral("已写入 %1: %2 → %3")
                        .arg(FieldName(field), FieldText(now, field), FieldText(next, field)));
            }
            if (m_progress)
                m_progress->setValue(static_cast<int>(step.first + step.count));
            return std::string();
        },
        [this, station, now, next, writes, steps](const RequestSequence::Result& r) {
            // The run counted requests; the report counts fields.
            RequestSequence::Result fields = r;
            fields.answered = r.answered < steps.size() ? steps[r.answered].first : writes.size();
            if (r.failedAt) {
                fields.failedAt = steps[*r.failedAt].first;
                // A block that went out unanswered may have taken every field of it.
                m_unansweredFields = steps[*r.failedAt].count;
            }
            ReadBack(station, now, next, writes, fields);
        });
}

void ConfigTransfer::ReadBack(std::uint8_t station, const ModuleConfig& now,
                              const ModuleConfig& next, const std::vector<ConfigWrite>& writes,
                              const RequestSequence::Result& writing) {
    const std::vector<ConfigWrite> written(
        writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(writing.answered));
    const std::vector<ModbusRequest> reads = ReadBackReads(station, written);
    if (reads.empty())
        return Report(now, next, writes, writing, {}, QString());
    if (!m_window.session().comm().PortOpen())
        return Report(now, next, writes, writing, {}, QStringLiteral("串口未打开"));
    ShowProgress(QStringLiteral("正在读回写入的寄存器…"), static_cast<int>(reads.size()));
    // Reading back is not cancelled: what was written is checked either way.
    if (QPushButton* cancel = m_progress->findChild<QPushButton*>())
        cancel->setEnabled(false);
    auto image = std::make_shared<RegisterImage>();
    m_sequence.Start(
        reads, StoreReplies(reads, image),
        [this, now, next, writes, writing, reads, image](const RequestSequence::Result& r) {
            QString failure;
            if (r.failedAt)
                failure = FieldsOf(reads[*r.failedAt]) + QStringLiteral(": ") + ReasonOf(r);
            else if (r.cancelled)
                failure = QStringLiteral("已中止");
            Report(now, next, writes, writing, *image, failure);
        });
}

void ConfigTransfer::Report(const ModuleConfig& now, const ModuleConfig& next,
                            const std::vector<ConfigWrite>& writes,
                            const RequestSequence::Result& writing, const RegisterImage& readBack,
                            const QString& readBackFailure) {
    Finish();
    const std::size_t done = writing.answered;
    // The four lists velq-cli's restore gives: a write sent without an
    // answer may have taken, so it is neither written nor not written.
    const RestoreReport sorted = SortRestore(
        writes, done, writing.failedAt && writing.sentUnanswered ? m_unansweredFields : 0,
        readBackFailure.isEmpty() ? readBack : RegisterImage{});
    for (const ConfigWrite& w : sorted.unanswered)
        m_window.AddMonitorLine(QStringLiteral("可能已写入 %1: %2 → 未知")
                                    .arg(FieldName(w.field), FieldText(now, w.field)));
    ShowInWindow(ModuleAsItNowIs(now, next, sorted, readBack));

    QStringList lines;
    bool trouble = !sorted.unconfirmed.empty() || !readBackFailure.isEmpty();
    if (writing.failedAt) {
        trouble = true;
        lines << QStringLiteral("写入 %1 失败: %2")
                     .arg(FieldName(writes[*writing.failedAt].field), ReasonOf(writing));
    } else if (writing.cancelled && done < writes.size()) {
        lines << QStringLiteral("写入已取消。");
    }
    lines << QStringLiteral("已写入 %1 项, 共 %2 项。").arg(done).arg(writes.size());
    const auto names = [](const std::vector<ConfigWrite>& list) {
        QStringList n;
        for (const ConfigWrite& w : list)
            n << FieldName(w.field);
        return n.join(QStringLiteral(", "));
    };
    if (!sorted.unanswered.empty())
        lines << QStringLiteral("可能已写入 (已发出, 未得到应答, 现值未知): ") +
                     names(sorted.unanswered);
    if (!sorted.notWritten.empty())
        lines << QStringLiteral("未写入: ") + names(sorted.notWritten);
    if (!readBackFailure.isEmpty()) {
        lines << QStringLiteral("读回失败 (%1): 写入的值未经确认。").arg(readBackFailure);
    } else if (done > 0 && sorted.unconfirmed.empty()) {
        lines << QStringLiteral("读回: 全部与写入的值相符。");
    } else {
        for (const ConfigWrite& u : sorted.unconfirmed) {
            const auto it = readBack.find(FieldRegister(u.field));
            lines << QStringLiteral("读回不符: %1 写入 %2, 读回 %3")
                         .arg(FieldName(u.field), FieldText(next, u.field),
                              it == readBack.end() ? QStringLiteral("无") : WordText(it->second));
        }
    }
    const auto touchesLine = [](const std::vector<ConfigWrite>& list) {
        return std::any_of(list.begin(), list.end(),
                           [](const ConfigWrite& w) { return IsLineField(w.field.field); });
    };
    if (touchesLine(sorted.confirmed) || touchesLine(sorted.unconfirmed) ||
        touchesLine(sorted.unanswered))
        lines << QStringLiteral("通信参数在模块重启后生效。");
    m_window.AddMonitorLine(QStringLiteral("载入模块配置: ") + lines.join(QStringLiteral(" ")));
    Tell(lines.join(QStringLiteral("\n")), trouble);
}

ConfigTransfer::Shown ConfigTransfer::ModuleAsItNowIs(const ModuleConfig& now,
                                                      const ModuleConfig& next,
                                                      const RestoreReport& sorted,
                                                      const RegisterImage& readBack) {
    // What was read before, each write that read back as written, and what
    // the read-back found where it differs; unknown where nothing says.
    Shown shown{now, {}};
    for (const ConfigWrite& w : sorted.confirmed)
        SetFieldValue(shown.config, w.field, FieldValue(next, w.field));
    for (const ConfigWrite& w : sorted.unconfirmed) {
        const auto it = readBack.find(FieldRegister(w.field));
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
    for (const ConfigWrite& w : sorted.unanswered)
        shown.unknown.push_back(w.field);
    return shown;
}

}  // namespace velq
