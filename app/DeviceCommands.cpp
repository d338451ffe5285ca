#include "app/DeviceCommands.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ChannelReads.h"
#include "device/RegisterMap.h"
#include "device/RequestText.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

const QString kChooseChannel = QStringLiteral("请先选择通道");
const QString kChooseValue = QStringLiteral("请先选择\r\n");
const QString kBlank = QStringLiteral(" ");

// The PC cannot run 43000 baud, so the module's baud list never keeps it:
// whatever selects it (the operator, a decoded reply, a change of text, or
// leaving the list) ends up on 9600.
class BaudListGuard final : public QObject {
  public:
    explicit BaudListGuard(QComboBox& bt) : m_bt(bt) {
        m_bt.installEventFilter(this);
        connect(&m_bt, &QComboBox::currentIndexChanged, this, [this] { Apply(); });
        connect(&m_bt, &QComboBox::currentTextChanged, this, [this] { Apply(); });
    }

    void Apply() {
        if (m_bt.currentIndex() == kBaudIndex43000)
            m_bt.setCurrentIndex(kBaudIndex9600);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_bt && event->type() == QEvent::FocusOut)
            Apply();
        return false;
    }

  private:
    QComboBox& m_bt;
};

void ClearList(QComboBox* list) {
    list->setCurrentIndex(-1);
}

}  // namespace

int ChosenIndex(const QComboBox& list, int entries) {
    const int index = list.currentIndex();
    if (index < 0 || index >= entries || index >= list.count())
        return -1;
    // Typed text that is not the chosen entry means the operator chose nothing.
    if (list.isEditable() && list.currentText() != list.itemText(index))
        return -1;
    return index;
}

DeviceCommands::DeviceCommands(Ui::frmMain& ui, RequestCycle& cycle, WindowHooks hooks,
                               const SystemSettings& settings)
    : m_ui(ui), m_cycle(cycle), m_hooks(std::move(hooks)), m_settings(settings) {
    m_context = std::make_unique<BaudListGuard>(*m_ui.bt);
    ConnectReads();
    ConnectWrites();
}

DeviceCommands::~DeviceCommands() = default;

void DeviceCommands::ConnectReads() {
    QObject* ctx = m_context.get();
    auto onClick = [ctx](QPushButton* button, auto handler) {
        QObject::connect(button, &QPushButton::clicked, ctx, handler);
    };

    // The channel values: CH1 at 0x0028 up to CH12 at 0x0033.
    for (std::size_t ch = 0; ch < kChannelValueReads.size(); ++ch) {
        const RequestCode code = kChannelValueReads[ch].code;
        QLineEdit* box = m_ui.*kChannelValueReads[ch].box;
        const auto reg = static_cast<std::uint16_t>(reg::ChannelValue + ch);
        onClick(m_ui.*kChannelValueReads[ch].button,
                [this, code, box, reg] { FixedRead(code, reg, [box] { box->setText(kBlank); }); });
    }

    onClick(m_ui.Command12, [this] {
        const auto station = Station();
        if (!station)
            return;
        m_cycle.RequestCode = CodeNumber(RequestCode::ReadAllChannels);
        for (const ChannelValueRead& read : kChannelValueReads)
            (m_ui.*read.box)->setText(kBlank);
        Send(ReadAllChannelsRequest(*station));
    });

    onClick(m_ui.Command25,
            [this] { FixedRead(RequestCode::ReadTemperature, reg::Temperature, nullptr); });
    onClick(m_ui.Command20, [this] {
        FixedRead(RequestCode::ReadStationAddress, reg::StationAddress,
                  [this] { m_ui.fhGPRSaddr->setText(kBlank); });
    });
    onClick(m_ui.Command7, [this] {
        FixedRead(RequestCode::ReadBaudRate, reg::BaudRate, [this] { ClearList(m_ui.bt); });
    });
    onClick(m_ui.Command58, [this] {
        FixedRead(RequestCode::ReadRandomId, reg::RandomId,
                  [this] { m_ui.random_ID->setText(kBlank); });
    });
    onClick(m_ui.Command27,
            [this] { FixedRead(RequestCode::ReadSensorType, reg::SensorType, nullptr); });
    onClick(m_ui.Command65, [this] {
        FixedRead(RequestCode::ReadStopBits, reg::StopBits, [this] { ClearList(m_ui.usart_stop); });
    });
    onClick(m_ui.Command57, [this] {
        FixedRead(RequestCode::ReadParity, reg::Parity, [this] { ClearList(m_ui.usart_PS); });
    });

    // Per-channel reads set RequestCode before the channel check.
    onClick(m_ui.Command40, [this] {
        ChannelRead(RequestCode::ReadAnalogType, fn::ReadHolding, reg::AnalogType, nullptr,
                    [this] { ClearList(m_ui.Analog_type1); });
    });
    onClick(m_ui.Command2, [this] {
        ChannelRead(
            RequestCode::ReadCalibration, fn::ReadHolding, reg::Calibration,
            [this] { m_ui.just1->setText(kBlank); }, [this] { m_ui.just1->setText(QString()); });
    });
    onClick(m_ui.Command51, [this] {
        ChannelRead(RequestCode::ReadUpperLimit, fn::ReadHolding, reg::UpperLimit, nullptr,
                    [this] { m_ui.Conversion_H->setText(kBlank); });
    });
    onClick(m_ui.Command49, [this] {
        ChannelRead(RequestCode::ReadLowerLimit, fn::ReadHolding, reg::LowerLimit, nullptr,
                    [this] { m_ui.Conversion_L->setText(kBlank); });
    });
    onClick(m_ui.Command43, [this] {
        ChannelRead(RequestCode::ReadInputEnable, fn::ReadHolding, reg::InputEnable, nullptr,
                    [this] { ClearList(m_ui.CV_EN); });
    });
    onClick(m_ui.Command44, [this] {
        ChannelRead(RequestCode::ReadSensorEnable, fn::ReadHolding, reg::InputEnable, nullptr,
                    nullptr);
    });

    // The raw converter value in its three layouts; the old value goes at once.
    struct RawRead {
        QPushButton* button;
        RequestCode code;
        std::uint8_t function;
        std::uint16_t base;
        QLineEdit* box;
    };
    const RawRead rawReads[] = {
        {m_ui.Command47, RequestCode::ReadRawProtocol1, fn::ReadHolding, reg::RawValue,
         m_ui.CH_data16Bit},
        {m_ui.Command46, RequestCode::ReadRawProtocol2, fn::ReadInput, reg::RawValue,
         m_ui.CH_data16BitX2},
        {m_ui.Command52, RequestCode::ReadRawKestra, fn::ReadHolding, reg::RawValueKestra,
         m_ui.CH_data16BitKestra},
    };
    for (const RawRead& r : rawReads) {
        onClick(r.button, [this, r] {
            ChannelRead(
                r.code, r.function, r.base,
                [this, box = r.box] {
                    box->setText(kBlank);
                    m_ui.MAV->setText(QStringLiteral("---"));
                },
                nullptr);
        });
    }
}

void DeviceCommands::ConnectWrites() {
    QObject* ctx = m_context.get();
    auto onClick = [ctx](QPushButton* button, auto handler) {
        QObject::connect(button, &QPushButton::clicked, ctx, handler);
    };

    onClick(m_ui.Command21, [this] {
        const auto station = Station();
        if (!station)
            return;
        const auto value = Number(m_ui.fhGPRSaddr, kStationValueField);
        if (!value)
            return;
        m_cycle.RequestCode = CodeNumber(RequestCode::Write);
        Send(WriteRequest(*station, reg::StationAddress,
                          StationAddressWord(static_cast<std::int32_t>(*value))));
    });

    onClick(m_ui.Command6, [this] {
        // A selection made with signals blocked would have slipped past the guard.
        static_cast<BaudListGuard*>(m_context.get())->Apply();
        ListWrite(reg::BaudRate, m_ui.bt, static_cast<int>(kBaudEntries.size()));
    });
    onClick(m_ui.Command64, [this] {
        ListWrite(reg::StopBits, m_ui.usart_stop, static_cast<int>(kStopBitEntries.size()));
    });
    onClick(m_ui.Command60, [this] {
        ListWrite(reg::Parity, m_ui.usart_PS, static_cast<int>(kParityEntries.size()));
    });

    // The keys: the module acts only on its own key, so a stray write does nothing.
    onClick(m_ui.Command59,
            [this] { KeyWrite(RequestCode::Write, reg::Reboot, m_settings.RebootKey); });
    // The module echoes the key; the decoder confirms the reset from it.
    onClick(m_ui.Command13,
            [this] { KeyWrite(RequestCode::ResetComm, reg::ResetComm, m_settings.ResetKey); });

    onClick(m_ui.Command26, [this] {
        ListWrite(reg::SensorType, m_ui.Array_type, static_cast<int>(kSensorTypeEntries.size()),
                  SensorTypeWord);
    });

    onClick(m_ui.Command41, [this] {
        const auto station = Station();
        if (!station)
            return;
        const auto ch = Channel();
        if (!ch)
            return;
        const auto code = AnalogTypeWord(
            ChosenIndex(*m_ui.Analog_type1, static_cast<int>(kAnalogTypeEntries.size())));
        if (!code)
            return RefuseChoice();
        m_cycle.RequestCode = CodeNumber(RequestCode::Write);
        Send(WriteRequest(*station, static_cast<std::uint16_t>(reg::AnalogType + *ch), *code));
    });

    onClick(m_ui.Command42,
            [this] { EnableWrite(m_ui.CV_EN, static_cast<int>(kInputEnableEntries.size())); });
    onClick(m_ui.Command45,
            [this] { EnableWrite(m_ui.Sensor_EN, static_cast<int>(kSensorEnableEntries.size())); });

    onClick(m_ui.Command50,
            [this] { NumberWrite(reg::UpperLimit, m_ui.Conversion_H, kUpperLimitField); });
    onClick(m_ui.Command48,
            [this] { NumberWrite(reg::LowerLimit, m_ui.Conversion_L, kLowerLimitField); });
    onClick(m_ui.Command3,
            [this] { NumberWrite(reg::Calibration, m_ui.just1, kCalibrationField); });

    // One value for all twelve channels; the channel list plays no part.
    onClick(m_ui.Command15, [this] {
        AllChannelsWrite(AllChannels::InputEnable, m_ui.CV_EN,
                         static_cast<int>(kInputEnableEntries.size()), IndexWord);
    });
    onClick(m_ui.Command14, [this] {
        AllChannelsWrite(AllChannels::AnalogType, m_ui.Analog_type1,
                         static_cast<int>(kAnalogTypeEntries.size()), AnalogTypeWord);
    });
}

void DeviceCommands::FixedRead(RequestCode code, std::uint16_t reg,
                               const std::function<void()>& clear) {
    const auto station = Station();
    if (!station)
        return;
    m_cycle.RequestCode = CodeNumber(code);
    if (clear)
        clear();
    Send(ReadRequest(*station, fn::ReadHolding, reg));
}

void DeviceCommands::ChannelRead(RequestCode code, std::uint8_t function, std::uint16_t base,
                                 const std::function<void()>& clearBefore,
                                 const std::function<void()>& clearAfter) {
    const auto station = Station();
    if (!station)
        return;
    // Set before the check: a reply still outstanding is decoded under the new code.
    m_cycle.RequestCode = CodeNumber(code);
    if (clearBefore)
        clearBefore();
    const auto ch = Channel();
    if (!ch)
        return;
    if (clearAfter)
        clearAfter();
    Send(ReadRequest(*station, function, static_cast<std::uint16_t>(base + *ch)));
}

void DeviceCommands::KeyWrite(RequestCode code, std::uint16_t reg, std::uint16_t key) {
    const auto station = Station();
    if (!station)
        return;
    m_cycle.RequestCode = CodeNumber(code);
    Send(WriteRequest(*station, reg, key));
}

std::optional<std::uint16_t> DeviceCommands::IndexWord(int index) {
    if (index < 0)
        return std::nullopt;
    return ListIndexWord(index);
}

void DeviceCommands::ChosenWrite(
    QComboBox* list, int entries, ListWord word,
    const std::function<std::string(std::uint8_t station, std::uint16_t value)>& request) {
    const auto station = Station();
    if (!station)
        return;
    const auto value = word(ChosenIndex(*list, entries));
    if (!value)
        return RefuseChoice();
    m_cycle.RequestCode = CodeNumber(RequestCode::Write);
    Send(request(*station, *value));
}

void DeviceCommands::ListWrite(std::uint16_t reg, QComboBox* list, int entries, ListWord word) {
    ChosenWrite(list, entries, word, [reg](std::uint8_t station, std::uint16_t value) {
        return WriteRequest(station, reg, value);
    });
}

void DeviceCommands::AllChannelsWrite(AllChannels group, QComboBox* list, int entries,
                                      ListWord word) {
    ChosenWrite(list, entries, word, [group](std::uint8_t station, std::uint16_t value) {
        return WriteAllChannelsRequest(station, group, value);
    });
}

void DeviceCommands::NumberWrite(std::uint16_t base, QLineEdit* box, const NumberField& field) {
    const auto station = Station();
    if (!station)
        return;
    const auto value = Number(box, field);
    if (!value)
        return;
    m_cycle.RequestCode = CodeNumber(RequestCode::Write);
    const auto ch = Channel();
    if (!ch)
        return;
    Send(WriteRequest(*station, static_cast<std::uint16_t>(base + *ch),
                      SignedWord(static_cast<std::int32_t>(*value))));
}

void DeviceCommands::EnableWrite(QComboBox* list, int entries) {
    const auto station = Station();
    if (!station)
        return;
    m_cycle.RequestCode = CodeNumber(RequestCode::Write);
    const auto ch = Channel();
    if (!ch)
        return;
    // Nothing chosen would write an index the module does not define.
    const int index = ChosenIndex(*list, entries);
    if (index < 0)
        return RefuseChoice();
    Send(WriteRequest(*station, static_cast<std::uint16_t>(reg::InputEnable + *ch),
                      ListIndexWord(index)));
}

std::optional<std::uint8_t> DeviceCommands::Station() {
    const auto value = Number(m_ui.Slaveaddr, kStationField);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::int64_t> DeviceCommands::Number(QLineEdit* box, const NumberField& field) {
    const ScaledNumber n = ParseField(box->text(), field);
    if (n.status == NumberStatus::Ok)
        return n.value;
    if (m_hooks.MessageBox)
        m_hooks.MessageBox(NumberRefusal(field, n.status), QString(), kNumberRefusalIcon);
    return std::nullopt;
}

std::optional<std::uint8_t> DeviceCommands::Channel() {
    const int ch = ChosenIndex(*m_ui.CHx, kChannelCount);
    if (ch >= 0)
        return static_cast<std::uint8_t>(ch);
    if (m_hooks.MessageBox)
        m_hooks.MessageBox(kChooseChannel, QString(), MsgIcon::None);
    return std::nullopt;
}

void DeviceCommands::RefuseChoice() {
    if (m_hooks.MessageBox)
        m_hooks.MessageBox(kChooseValue, QString(), MsgIcon::None);
}

void DeviceCommands::Send(const std::string& text) {
    m_cycle.SendHexCommand(text);
}

}  // namespace velq
