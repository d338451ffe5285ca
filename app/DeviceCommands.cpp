/*
 * Turns clicks on the main window's read and write buttons into requests for the module. The
 * constructor connects the buttons, and from then on a click passes the scan check, then the
 * station check, then whatever channel, number or list check its kind of command needs. The
 * request built from those values goes to the module cycle through Submit, and TellSubmitResult
 * puts the cycle's answer into words for the operator. Replies are not handled here: a read only
 * blanks the fields that wait for one. RequestCode, held by the module cycle, is set part way
 * through the per-channel commands, so the order of the checks decides what a refused click leaves
 * behind.
 */
#include "app/DeviceCommands.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ChannelReads.h"
#include "device/RegisterMap.h"
#include "device/Requests.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

const QString kBlank = QStringLiteral(" ");

// The PC cannot run 43000 baud, so the module's baud list never keeps it:
// whatever selects it (the operator, a decoded reply, a change of text, or
// leaving the list) ends up on 9600.
class BaudListGuard final : public QObject {
  public:
    // Index and text are watched separately, since an editable list can change its text without a
    // new index. The guard is the context of both connections, so they end when it is destroyed.
    explicit BaudListGuard(QComboBox& bt) : m_bt(bt) {
        m_bt.installEventFilter(this);
        connect(&m_bt, &QComboBox::currentIndexChanged, this, [this] { Apply(); });
        connect(&m_bt, &QComboBox::currentTextChanged, this, [this] { Apply(); });
    }

    // Setting the index to 9600 emits the change signal and enters Apply once more; that second
    // call finds a different index and does nothing, so the recursion stops there.
    void Apply() {
        if (m_bt.currentIndex() == kBaudIndex43000)
            m_bt.setCurrentIndex(kBaudIndex9600);
    }

  protected:
    // Leaving the list is the catch for a selection that raised no signal. Returning false lets
    // the list handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_bt && event->type() == QEvent::FocusOut)
            Apply();
        return false;
    }

  private:
    QComboBox& m_bt;
};

// Index -1 means no selection, which ChosenIndex reports as nothing chosen. After a read has
// cleared a list, a write from it is therefore refused until something is selected again.
void ClearList(QComboBox* list) {
    list->setCurrentIndex(-1);
}

}  // namespace

// The caller passes the size of its own entry table, so a list holding more rows than the table
// cannot yield an index beyond it. With entries = 3, index 2 is returned and index 3 gives -1.
int ChosenIndex(const QComboBox& list, int entries) {
    const int index = list.currentIndex();
    if (index < 0 || index >= entries || index >= list.count())
        return -1;
    // Typed text that is not the chosen entry means the operator chose nothing.
    if (list.isEditable() && list.currentText() != list.itemText(index))
        return -1;
    return index;
}

// The guard must exist before the two connect calls, because it is the context object of the
// connections they make. The settings are copied, so a later change to the caller's object does
// not reach the keys used here.
DeviceCommands::DeviceCommands(Ui::frmMain& ui, ModuleCycle& module, WindowHooks hooks,
                               const SystemSettings& settings)
    : m_ui(ui), m_module(module), m_hooks(std::move(hooks)), m_settings(settings) {
    m_context = std::make_unique<BaudListGuard>(*m_ui.bt);
    ConnectReads();
    ConnectWrites();
}

// Defined here because the header only forward-declares QObject, and unique_ptr needs the complete
// type to delete it.
DeviceCommands::~DeviceCommands() = default;

void DeviceCommands::ConnectReads() {
    // The channel values: CH1 at 0x0028 up to CH12 at 0x0033.
    for (std::size_t ch = 0; ch < kChannelValueReads.size(); ++ch) {
        // The table holds pointers to members of the form, resolved here against this window's
        // m_ui.
        QLineEdit* box = m_ui.*kChannelValueReads[ch].box;
        const int channel = static_cast<int>(ch);
        OnClick(m_ui.*kChannelValueReads[ch].button, [this, box, channel] {
            // The result is dereferenced unchecked, which relies on channel being an index of the
            // table itself.
            FixedRead([channel](std::uint8_t s) { return *ReadChannelValue(s, channel); },
                      [box] { box->setText(kBlank); });
        });
    }

    // Connected without OnClick because ReadAll, which can also be called from outside, makes the
    // scan check itself.
    QObject::connect(m_ui.Command12, &QPushButton::clicked, m_context.get(),
                     [this] { ReadAll(Lane::Button); });

    // The nullptr becomes an empty std::function, which FixedRead tests for, so this read clears
    // nothing.
    OnClick(m_ui.Command25, [this] { FixedRead(ReadTemperature, nullptr); });
    OnClick(m_ui.Command20, [this] {
        FixedRead(ReadStationAddress, [this] { m_ui.fhGPRSaddr->setText(kBlank); });
    });
    OnClick(m_ui.Command7, [this] { FixedRead(ReadBaudRate, [this] { ClearList(m_ui.bt); }); });
    OnClick(m_ui.Command58,
            [this] { FixedRead(ReadRandomId, [this] { m_ui.random_ID->setText(kBlank); }); });
    OnClick(m_ui.Command27, [this] { FixedRead(ReadSensorType, nullptr); });
    OnClick(m_ui.Command65,
            [this] { FixedRead(ReadStopBits, [this] { ClearList(m_ui.usart_stop); }); });
    OnClick(m_ui.Command57,
            [this] { FixedRead(ReadParity, [this] { ClearList(m_ui.usart_PS); }); });

    // Per-channel reads set RequestCode before the channel check.
    OnClick(m_ui.Command40, [this] {
        ChannelRead(RequestCode::ReadAnalogType, ReadAnalogType, nullptr,
                    [this] { ClearList(m_ui.Analog_type1); });
    });
    OnClick(m_ui.Command2, [this] {
        // The box is written twice: a space before the channel check, an empty text after it. With
        // no channel chosen it keeps the space, and the old value is gone although nothing was
        // sent.
        ChannelRead(
            RequestCode::ReadCalibration, ReadCalibration, [this] { m_ui.just1->setText(kBlank); },
            [this] { m_ui.just1->setText(QString()); });
    });
    OnClick(m_ui.Command51, [this] {
        ChannelRead(RequestCode::ReadUpperLimit, ReadUpperLimit, nullptr,
                    [this] { m_ui.Conversion_H->setText(kBlank); });
    });
    OnClick(m_ui.Command49, [this] {
        ChannelRead(RequestCode::ReadLowerLimit, ReadLowerLimit, nullptr,
                    [this] { m_ui.Conversion_L->setText(kBlank); });
    });
    OnClick(m_ui.Command43, [this] {
        ChannelRead(RequestCode::ReadInputEnable, ReadInputEnable, nullptr,
                    [this] { ClearList(m_ui.CV_EN); });
    });
    OnClick(m_ui.Command44, [this] {
        ChannelRead(RequestCode::ReadSensorEnable, ReadSensorEnable, nullptr, nullptr);
    });

    // The raw converter value in its three layouts; the old value goes at once.
    struct RawRead {
        QPushButton* button;
        RequestCode code;
        RawLayout layout;
        QLineEdit* box;
    };
    const RawRead rawReads[] = {
        {m_ui.Command47, RequestCode::ReadRawProtocol1, RawLayout::Protocol1, m_ui.CH_data16Bit},
        {m_ui.Command46, RequestCode::ReadRawProtocol2, RawLayout::Protocol2, m_ui.CH_data16BitX2},
        {m_ui.Command52, RequestCode::ReadRawKestra, RawLayout::Kestra, m_ui.CH_data16BitKestra},
    };
    for (const RawRead& r : rawReads) {
        // r is captured by copy because rawReads is a local array that is gone by the time a click
        // arrives.
        OnClick(r.button, [this, r] {
            ChannelRead(
                r.code,
                [layout = r.layout](std::uint8_t s, int ch) { return ReadRawValue(s, layout, ch); },
                [this, box = r.box] {
                    // Passed as clearBefore, so the box and the shared MAV text are reset even
                    // when the channel is then refused.
                    box->setText(kBlank);
                    m_ui.MAV->setText(QStringLiteral("---"));
                },
                nullptr);
        });
    }
}

void DeviceCommands::ConnectWrites() {
    OnClick(m_ui.Command21, [this] {
        const auto station = Station();
        if (!station)
            return;
        // Two numbers are in play: Slaveaddr gives the station the request is sent to, fhGPRSaddr
        // the value to be written.
        const auto value = Number(m_ui.fhGPRSaddr, kStationValueField);
        if (!value)
            return;
        Submit(WriteStationAddress(*station, static_cast<std::int32_t>(*value)));
    });

    OnClick(m_ui.Command6, [this] {
        // A selection made with signals blocked would have slipped past the guard.
        static_cast<BaudListGuard*>(m_context.get())->Apply();
        ChosenWrite(m_ui.bt, static_cast<int>(kBaudEntries.size()), IndexWord, WriteBaudRate);
    });
    OnClick(m_ui.Command64, [this] {
        ChosenWrite(m_ui.usart_stop, static_cast<int>(kStopBitEntries.size()), IndexWord,
                    WriteStopBits);
    });
    OnClick(m_ui.Command60, [this] {
        ChosenWrite(m_ui.usart_PS, static_cast<int>(kParityEntries.size()), IndexWord, WriteParity);
    });

    // The keys: the module acts only on its own key, so a stray write does nothing.
    OnClick(m_ui.Command59, [this] { KeyWrite(Reboot, m_settings.RebootKey); });
    // The module echoes the key; the reply confirms the reset from it.
    OnClick(m_ui.Command13, [this] { KeyWrite(ResetComm, m_settings.ResetKey); });

    OnClick(m_ui.Command26, [this] {
        ChosenWrite(m_ui.Array_type, static_cast<int>(kSensorTypeEntries.size()), SensorTypeWord,
                    WriteSensorType);
    });

    OnClick(m_ui.Command41, [this] {
        const auto station = Station();
        if (!station)
            return;
        const auto ch = Channel();
        if (!ch)
            return;
        // ChosenIndex may hand over -1, so the one test of code below covers both no choice and an
        // index without a word. Unlike EnableWrite, this handler does not set RequestCode itself.
        const auto code = AnalogTypeWord(
            ChosenIndex(*m_ui.Analog_type1, static_cast<int>(kAnalogTypeEntries.size())));
        if (!code)
            return RefuseChoice();
        Submit(*velq::WriteAnalogType(*station, *ch, *code));
    });

    OnClick(m_ui.Command42, [this] {
        EnableWrite(m_ui.CV_EN, static_cast<int>(kInputEnableEntries.size()), WriteInputEnable);
    });
    OnClick(m_ui.Command45, [this] {
        EnableWrite(m_ui.Sensor_EN, static_cast<int>(kSensorEnableEntries.size()),
                    WriteSensorEnable);
    });

    OnClick(m_ui.Command50,
            [this] { NumberWrite(m_ui.Conversion_H, kUpperLimitField, WriteUpperLimit); });
    OnClick(m_ui.Command48,
            [this] { NumberWrite(m_ui.Conversion_L, kLowerLimitField, WriteLowerLimit); });
    OnClick(m_ui.Command3,
            [this] { NumberWrite(m_ui.just1, kCalibrationField, WriteCalibration); });

    // One value for all twelve channels; the channel list plays no part.
    OnClick(m_ui.Command15, [this] {
        ChosenWrite(m_ui.CV_EN, static_cast<int>(kInputEnableEntries.size()), IndexWord,
                    WriteAllInputEnable);
    });
    OnClick(m_ui.Command14, [this] {
        ChosenWrite(m_ui.Analog_type1, static_cast<int>(kAnalogTypeEntries.size()), AnalogTypeWord,
                    WriteAllAnalogType);
    });
}

void DeviceCommands::OnClick(QPushButton* button, std::function<void()> handler) {
    // With m_context as receiver, the connection ends when this object is destroyed, so a handler
    // that captured this cannot run afterwards.
    QObject::connect(
        button, &QPushButton::clicked, m_context.get(), [this, handler = std::move(handler)] {
            // A scan owns the port and Timer1 until it ends: nothing
            // of the click may reach the cycle, RequestCode included.
            if (m_module.Cycle().Detecting())
                return TellSubmitResult(RequestCycle::SubmitResult::Detecting, m_hooks);
            handler();
        });
}

// The station is checked before clear runs, so a refused station leaves the old value on display.
void DeviceCommands::FixedRead(const std::function<DeviceRequest(std::uint8_t)>& request,
                               const std::function<void()>& clear) {
    const auto station = Station();
    if (!station)
        return;
    if (clear)
        clear();
    Submit(request(*station));
}

// The steps run in a fixed order: station, RequestCode, clearBefore, channel, clearAfter, submit.
// With a valid station but no channel, RequestCode has changed and clearBefore has run, while
// clearAfter has not and nothing is submitted.
void DeviceCommands::ChannelRead(
    RequestCode code, const std::function<std::optional<DeviceRequest>(std::uint8_t, int)>& request,
    const std::function<void()>& clearBefore, const std::function<void()>& clearAfter) {
    const auto station = Station();
    if (!station)
        return;
    // Set before the check: a refused click still changes it.
    m_module.SetRequestCode(CodeNumber(code));
    if (clearBefore)
        clearBefore();
    const auto ch = Channel();
    if (!ch)
        return;
    if (clearAfter)
        clearAfter();
    // Dereferenced unchecked: Channel yields only 0 to kChannelCount - 1, and request must return
    // a value for that whole range.
    Submit(*request(*station, *ch));
}

void DeviceCommands::KeyWrite(DeviceRequest (*request)(std::uint8_t, std::uint16_t),
                              std::uint16_t key) {
    const auto station = Station();
    if (!station)
        return;
    Submit(request(*station, key));
}

// The negative test has to come first, as -1 forced into 16 bits would become 65535, a word that
// no entry stands for.
std::optional<std::uint16_t> DeviceCommands::IndexWord(int index) {
    if (index < 0)
        return std::nullopt;
    return ListIndexWord(index);
}

// word turns the list index into the value to write, so lists whose words differ from their
// positions share this path with plain index lists. It must return nothing for -1. If both station
// and choice are wrong, the operator hears only about the station.
void DeviceCommands::ChosenWrite(QComboBox* list, int entries, ListWord word,
                                 DeviceRequest (*request)(std::uint8_t, std::uint16_t)) {
    const auto station = Station();
    if (!station)
        return;
    const auto value = word(ChosenIndex(*list, entries));
    if (!value)
        return RefuseChoice();
    Submit(request(*station, *value));
}

// The number is checked before RequestCode is set, so a refused number leaves the code alone,
// while a refused channel leaves it at Write. The cast to 32 bits relies on the field admitting no
// larger value.
void DeviceCommands::NumberWrite(QLineEdit* box, const NumberField& field,
                                 std::optional<DeviceRequest> (*request)(std::uint8_t, int,
                                                                         std::int32_t)) {
    const auto station = Station();
    if (!station)
        return;
    const auto value = Number(box, field);
    if (!value)
        return;
    m_module.SetRequestCode(CodeNumber(RequestCode::Write));
    const auto ch = Channel();
    if (!ch)
        return;
    Submit(*request(*station, *ch, static_cast<std::int32_t>(*value)));
}

// The list is checked last, so a refused choice, like a refused channel, leaves RequestCode at
// Write with nothing submitted.
void DeviceCommands::EnableWrite(QComboBox* list, int entries,
                                 std::optional<DeviceRequest> (*request)(std::uint8_t, int,
                                                                         std::uint16_t)) {
    const auto station = Station();
    if (!station)
        return;
    m_module.SetRequestCode(CodeNumber(RequestCode::Write));
    const auto ch = Channel();
    if (!ch)
        return;
    // Nothing chosen would write an index the module does not define.
    const int index = ChosenIndex(*list, entries);
    if (index < 0)
        return RefuseChoice();
    Submit(*request(*station, *ch, ListIndexWord(index)));
}

// The box is read afresh on each call, so an edit takes effect with the next command. The cast to
// one byte relies on kStationField admitting nothing above 255.
std::optional<std::uint8_t> DeviceCommands::Station() {
    const auto value = Number(m_ui.Slaveaddr, kStationField);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// On a refusal the text stays in the box for the operator to correct. Without a MessageBox hook
// the refusal is silent, but the caller still gets nothing and stops.
std::optional<std::int64_t> DeviceCommands::Number(QLineEdit* box, const NumberField& field) {
    const ScaledNumber n = ParseField(box->text(), field);
    if (n.status == NumberStatus::Ok)
        return n.value;
    if (m_hooks.MessageBox)
        m_hooks.MessageBox(NumberRefusal(field, n.status), QString(), kNumberRefusalIcon);
    return std::nullopt;
}

// The result counts from zero: the first entry of the list gives 0.
std::optional<int> DeviceCommands::Channel() {
    const int ch = ChosenIndex(*m_ui.CHx, kChannelCount);
    if (ch >= 0)
        return ch;
    if (m_hooks.MessageBox)
        m_hooks.MessageBox(QCoreApplication::translate("DeviceCommands", "请先选择通道"), QString(),
                           MsgIcon::None);
    return std::nullopt;
}

void DeviceCommands::RefuseChoice() {
    if (m_hooks.MessageBox)
        m_hooks.MessageBox(QCoreApplication::translate("DeviceCommands", "请先选择\r\n"), QString(),
                           MsgIcon::None);
}

void DeviceCommands::Submit(const DeviceRequest& request) {
    TellSubmitResult(m_module.Submit(request).result, m_hooks);
}

void DeviceCommands::ReadAll(Lane lane) {
    // A scan owns the port and Timer1 until it ends: nothing of the read may
    // reach the cycle.
    if (m_module.Cycle().Detecting())
        return TellSubmitResult(RequestCycle::SubmitResult::Detecting, m_hooks);
    // Asked for only after the scan check, because a successful call has already blanked the value
    // boxes.
    const auto station = ReadAllStation();
    if (!station)
        return;
    TellSubmitResult(m_module.Submit(ReadAllChannelValues(*station), lane).result, m_hooks);
}

std::optional<std::uint8_t> DeviceCommands::ReadAllStation() {
    const auto station = Station();
    if (!station)
        return std::nullopt;
    // Blanked only once the station is accepted, so a refusal keeps the values already shown.
    for (const ChannelValueRead& read : kChannelValueReads)
        (m_ui.*read.box)->setText(kBlank);
    return station;
}

void TellSubmitResult(RequestCycle::SubmitResult result, const WindowHooks& hooks) {
    // There is no default case: a result added to the enum without a case here would pass without
    // a word to the operator.
    switch (result) {
        case RequestCycle::SubmitResult::Sent:
        case RequestCycle::SubmitResult::Queued:
        case RequestCycle::SubmitResult::BadText:
            break;
        case RequestCycle::SubmitResult::PortClosed:
            if (hooks.MessageBox)
                hooks.MessageBox(QCoreApplication::translate("DeviceCommands", "串口未打开!"),
                                 QString(), MsgIcon::Information);
            break;
        case RequestCycle::SubmitResult::QueueFull:
            if (hooks.AddMonitorLine)
                hooks.AddMonitorLine(
                    QCoreApplication::translate("DeviceCommands", "请求过多, 已忽略"));
            break;
        case RequestCycle::SubmitResult::Detecting:
            if (hooks.AddMonitorLine)
                hooks.AddMonitorLine(
                    QCoreApplication::translate("DeviceCommands", "正在自动查找, 已忽略"));
            break;
    }
}

}  // namespace velq
