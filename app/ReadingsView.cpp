#include "app/ReadingsView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <utility>

#include "app/ChannelReads.h"
#include "app/DeviceCommands.h"
#include "app/TransactionMonitor.h"
#include "device/ExceptionName.h"
#include "device/ModuleCycle.h"
#include "device/NumberText.h"
#include "device/RawValues.h"
#include "device/RegisterMap.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/HexText.h"
#include "session/BusScan.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A channel's value as its field shows it; the error mark in the operator's
// language (the field is read by no file or program).
QString ChannelField(std::int16_t tenths) {
    if (tenths == kErrorMark)
        return QCoreApplication::translate("ReadingsView", "错误");
    return Text(ChannelValueText(tenths));
}

// A list that holds the register's index as its entry; an index the list has
// no entry for leaves it as the read button left it.
void SelectEntry(QComboBox* list, int index) {
    if (index >= 0 && index < list->count())
        list->setCurrentIndex(index);
}

template <class T>
const T* As(const ParsedReply& reading) {
    return std::get_if<T>(&reading);
}

}  // namespace

ReadingsView::ReadingsView(Ui::frmMain& ui, ModuleCycle& module, const TransactionMonitor& monitor,
                           WindowHooks hooks)
    : m_ui(ui), m_module(module), m_monitor(monitor), m_hooks(std::move(hooks)) {
    m_finishedId = m_module.Finished().Attach([this](const DecodedOutcome& d) { OnFinished(d); });
}

ReadingsView::~ReadingsView() {
    m_module.Finished().Detach(m_finishedId);
}

void ReadingsView::OnFinished(const DecodedOutcome& decoded) {
    if (!decoded.outcome.Answered() || BusScan::IsScanRequest(decoded.outcome))
        return;
    // The reset box is modal: a later reply can run through here meanwhile,
    // so this run keeps its own copy of what it shows.
    // The bytes as they came: for Modbus TCP the header and PDU.
    const Bytes frame = decoded.outcome.wire.empty() ? decoded.outcome.reply : decoded.outcome.wire;
    const ParsedReply reading = decoded.reading;
    Apply(decoded.code, reading);
    if (m_monitor.AllowMonitor() && m_hooks.AddMonitorLine)
        m_hooks.AddMonitorLine(QCoreApplication::translate("ReadingsView", "接收: ") +
                               QStringLiteral("\r\n") + QString::fromLatin1(GetHEXString(frame)));
    if (const auto* exception = As<ExceptionReading>(reading))
        ExceptionLine(*exception);
}

void ReadingsView::ExceptionLine(const ExceptionReading& exception) {
    if (!m_hooks.AddMonitorLine)
        return;
    const QString function = Hex(exception.function, 2);
    const QString code = Hex(exception.code, 2);
    const QString name = Text(ExceptionName(exception.code));
    m_hooks.AddMonitorLine(
        name.isEmpty()
            ? QCoreApplication::translate("ReadingsView", "异常响应: 功能码 %1, 异常码 %2")
                  .arg(function, code)
            : QCoreApplication::translate("ReadingsView", "异常响应: 功能码 %1, 异常码 %2 (%3)")
                  .arg(function, code, name));
}

void ReadingsView::Apply(RequestCode code, const ParsedReply& reading) {
    if (const auto* tenths = As<TenthsReading>(reading)) {
        const int channel = ChannelOfValueRead(code);
        if (channel >= 0)
            return (m_ui.*kChannelValueReads[channel].box)->setText(ChannelField(tenths->value));
        switch (code) {
            case RequestCode::ReadTemperature:
                return m_ui.NtcTemp->setText(ChannelField(tenths->value));
            case RequestCode::ReadUpperLimit:
                return m_ui.Conversion_H->setText(Text(TenthsText(tenths->value)));
            case RequestCode::ReadLowerLimit:
                return m_ui.Conversion_L->setText(Text(TenthsText(tenths->value)));
            default:
                return;
        }
    }
    if (const auto* all = As<AllChannelsReading>(reading)) {
        // Each channel is shown before the next; a short reply fills only the
        // channels it holds.
        for (std::size_t k = 0; k < all->values.size() && k < kChannelValueReads.size(); ++k)
            (m_ui.*kChannelValueReads[k].box)->setText(ChannelField(all->values[k]));
        return;
    }
    if (const auto* word = As<WordReading>(reading)) {
        switch (code) {
            case RequestCode::ReadStationAddress:
                return m_ui.fhGPRSaddr->setText(Text(UnsignedText(word->word)));
            case RequestCode::ReadRandomId:
                return m_ui.random_ID->setText(Text(UnsignedText(word->word)));
            case RequestCode::ReadCalibration:
                return m_ui.just1->setText(Text(WholeText(static_cast<std::int16_t>(word->word))));
            default:
                return;
        }
    }
    if (const auto* list = As<ListIndexReading>(reading)) {
        switch (code) {
            case RequestCode::ReadBaudRate:
                // Index 8 (43000) is turned into 9600 by the list's own guard.
                return SelectEntry(m_ui.bt, list->index);
            case RequestCode::ReadStopBits:
                return SelectEntry(m_ui.usart_stop, list->index);
            case RequestCode::ReadParity:
                return SelectEntry(m_ui.usart_PS, list->index);
            case RequestCode::ReadInputEnable:
                return SelectEntry(m_ui.CV_EN, list->index);
            case RequestCode::ReadSensorEnable:
                return SelectEntry(m_ui.Sensor_EN, list->index);
            case RequestCode::ReadSensorType:
                return m_ui.Array_type->setCurrentIndex(list->index);
            case RequestCode::ReadAnalogType:
                return m_ui.Analog_type1->setCurrentIndex(list->index);
            default:
                return;
        }
    }
    if (const auto* raw = As<RawValueReading>(reading)) {
        QLineEdit* box = raw->layout == RawLayout::Protocol1   ? m_ui.CH_data16Bit
                         : raw->layout == RawLayout::Protocol2 ? m_ui.CH_data16BitX2
                                                               : m_ui.CH_data16BitKestra;
        box->setText(Text(raw->layout == RawLayout::Kestra
                              ? WholeText(raw->raw)
                              : UnsignedText(static_cast<std::uint16_t>(raw->raw))));
        // The input type counts as it stands now, not as it stood at the click.
        const int type =
            ChosenIndex(*m_ui.Analog_type1, static_cast<int>(kAnalogTypeEntries.size()));
        const RawReading shown = ConvertRaw(raw->layout, raw->raw, type);
        if (shown.kind != RawReading::Kind::None)
            m_ui.MAV->setText(Text(shown.text));
        return;
    }
    if (As<ResetConfirmed>(reading)) {
        if (m_hooks.MessageBox)
            m_hooks.MessageBox(QCoreApplication::translate("ReadingsView", "复位成功"), QString(),
                               MsgIcon::None);
    }
}

}  // namespace velq
