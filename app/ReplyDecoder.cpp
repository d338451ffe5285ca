/*
 * Writes the values of a checked reply into the main form's fields and describes exception replies
 * to the monitor. Serve gives a RequestCycle the callbacks; from there the request code selects a
 * field, and small helpers fetch the bytes through ReplyByte, convert them and set a text or a
 * list index. ReplyWord and ReplyValue are shared by the conversions, so a truncated frame can
 * change ReplyWord while the field on screen stays as it was.
 */
#include "app/ReplyDecoder.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <utility>

#include "app/ChannelReads.h"
#include "app/DeviceCommands.h"
#include "device/ExceptionName.h"
#include "device/NumberText.h"
#include "device/RawValues.h"
#include "device/RegisterMap.h"
#include "device/RequestCode.h"
#include "modbus/RequestCycle.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Zero-padded to two digits, so 0x0A gives "0A"; toUpper is needed because arg writes hexadecimal
// letters in lower case.
QString Hex2(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// The size test has to come first: size() is unsigned, so subtracting 2 from a one-byte frame
// would wrap to a huge limit. A 7-byte reply to a one-register read gives up indexes 0 to 4, and 5
// and 6 yield nothing.
std::optional<std::uint8_t> ReplyByte(const Bytes& reply, std::size_t index) {
    if (reply.size() < 2 || index >= reply.size() - 2)
        return std::nullopt;
    return reply[index];
}

// A frame too short to hold a function byte counts as no exception. Function 0x83 gives true, 0x03
// gives false.
bool IsExceptionReply(const Bytes& reply) {
    const auto function = ReplyByte(reply, 1);
    return function && (*function & 0x80) != 0;
}

// The form is kept by reference and must outlive the decoder. The settings are copied, so a
// ResetKey changed later in the caller's object is not seen here.
ReplyDecoder::ReplyDecoder(Ui::frmMain& ui, WindowHooks hooks, const SystemSettings& settings)
    : m_ui(ui), m_hooks(std::move(hooks)), m_settings(settings) {}

ReplyDecoder::~ReplyDecoder() = default;

void ReplyDecoder::Serve(RequestCycle& cycle) {
    cycle.DecodeReply = [this](std::int32_t code, const Bytes& reply) { Decode(code, reply); };
    cycle.DecodeRaw = [this](std::int32_t code, const Bytes& reply) { DecodeRaw(code, reply); };
    cycle.AfterEcho = [this](std::int32_t code, const Bytes& reply) { AfterEcho(code, reply); };
}

// Takes the high byte first. For 0xFF and 0x38 the sum is 65336, and because the high byte is at
// least 128, 65536 is taken off, giving -200. The result always lies in -32768..32767, which a
// float holds exactly.
void ReplyDecoder::byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B) {
    ReplyWord = a * 256 + B;
    if (a >= 128)
        ReplyWord -= 65536;
    Nums = static_cast<float>(ReplyWord);
}

void ReplyDecoder::SignedTenths(QLineEdit* box, const Bytes& reply, std::size_t high,
                                bool errorMark) {
    const auto hi = ReplyByte(reply, high);
    const auto lo = ReplyByte(reply, high + 1);
    if (!hi || !lo)
        return;
    byte_to_Integer(ReplyValue, *hi, *lo);
    // The marked form works on the integer in ReplyWord, so the error value is compared as a whole
    // number of tenths; the cast to 16 bits loses nothing after byte_to_Integer.
    if (errorMark)
        box->setText(Text(ChannelValueText(static_cast<std::int16_t>(ReplyWord))));
    else
        box->setText(Text(TenthsText(static_cast<std::int32_t>(ReplyValue))));
}

void ReplyDecoder::SignedWhole(QLineEdit* box, const Bytes& reply) {
    const auto hi = ReplyByte(reply, 3);
    const auto lo = ReplyByte(reply, 4);
    if (!hi || !lo)
        return;
    byte_to_Integer(ReplyValue, *hi, *lo);
    box->setText(Text(WholeText(static_cast<std::int32_t>(ReplyValue))));
}

void ReplyDecoder::UnsignedWord(QLineEdit* box, const Bytes& reply) {
    const auto hi = ReplyByte(reply, 3);
    if (!hi)
        return;
    // The high byte is stored before the low one is checked. With bytes 0x01 and 0x2C the box
    // shows 1 * 256 + 44 = 300, while ReplyWord itself stays at 1; without the low byte ReplyWord
    // still changes but the box does not.
    ReplyWord = *hi;
    const auto lo = ReplyByte(reply, 4);
    if (!lo)
        return;
    box->setText(Text(UnsignedText(static_cast<std::uint16_t>(ReplyWord * 256 + *lo))));
}

void ReplyDecoder::ListEntry(QComboBox* list, const Bytes& reply) {
    // Only the low byte of the register serves as the index; the high byte at index 3 is not
    // looked at.
    const auto index = ReplyByte(reply, 4);
    // An index the list has no entry for leaves it as the read button left it.
    if (index && *index < list->count())
        list->setCurrentIndex(*index);
}

void ReplyDecoder::ResetConfirmation(const Bytes& reply) {
    // In the echo of a Modbus single-register write, bytes 4 and 5 hold the written value, not
    // bytes 3 and 4 as in a one-register read.
    const auto hi = ReplyByte(reply, 4);
    const auto lo = ReplyByte(reply, 5);
    if (!hi || !lo)
        return;
    // Both halves must equal ResetKey; a key of 0x1234 would need 0x12 followed by 0x34. With any
    // other value no message appears.
    if (*hi != m_settings.ResetKey >> 8 || *lo != (m_settings.ResetKey & 0xFF))
        return;
    if (m_hooks.MessageBox)
        m_hooks.MessageBox(QStringLiteral("复位成功"), QString(), MsgIcon::None);
}

void ReplyDecoder::Decode(std::int32_t requestCode, const Bytes& reply) {
    // An exception reply carries no register value: whatever sits where a value
    // would be is the exception code and the CRC.
    if (IsExceptionReply(reply))
        return;

    // Single-channel reads are looked up in the table before the switch, since they differ only in
    // their box. Their value sits at byte 3, right after station, function and byte count.
    for (const ChannelValueRead& read : kChannelValueReads) {
        if (CodeNumber(read.code) == requestCode)
            return SignedTenths(m_ui.*read.box, reply, 3, true);
    }

    // Codes without a case change nothing. For ReadAllChannels, channel k starts at byte 3 + 2 *
    // k, so k = 2 uses bytes 7 and 8; the order of kChannelValueReads must therefore follow the
    // order of the registers in the reply.
    switch (RequestCodeOf(requestCode)) {
        case RequestCode::ReadAllChannels:
            // Each channel is shown before the next is read; a short reply
            // fills only the channels it holds.
            for (std::size_t k = 0; k < kChannelValueReads.size(); ++k)
                SignedTenths(m_ui.*kChannelValueReads[k].box, reply, 3 + 2 * k, true);
            break;
        case RequestCode::ResetComm:
            ResetConfirmation(reply);
            break;
        case RequestCode::ReadTemperature:
            SignedTenths(m_ui.NtcTemp, reply, 3, true);
            break;
        case RequestCode::ReadStationAddress:
            UnsignedWord(m_ui.fhGPRSaddr, reply);
            break;
        case RequestCode::ReadBaudRate:
            // This only updates ReplyWord; the selection below comes from byte 4 alone.
            if (const auto hi = ReplyByte(reply, 3))
                ReplyWord = *hi;
            // Index 8 (43000) is turned into 9600 by the list's own guard.
            ListEntry(m_ui.bt, reply);
            break;
        case RequestCode::ReadRandomId:
            UnsignedWord(m_ui.random_ID, reply);
            break;
        case RequestCode::ReadSensorType:
            if (const auto code = ReplyByte(reply, 4)) {
                // An unknown sensor code leaves the index at 0, the first entry.
                std::uint8_t index = 0;
                type_to_ListIndex(*code, index);
                m_ui.Array_type->setCurrentIndex(index);
            }
            break;
        case RequestCode::ReadAnalogType:
            if (const auto code = ReplyByte(reply, 4)) {
                // An unknown input type code gives -1: nothing selected.
                std::int16_t index = 0;
                Analog_type_to_ListIndex(*code, index);
                m_ui.Analog_type1->setCurrentIndex(index);
            }
            break;
        case RequestCode::ReadCalibration:
            SignedWhole(m_ui.just1, reply);
            break;
        case RequestCode::ReadStopBits:
            ListEntry(m_ui.usart_stop, reply);
            break;
        case RequestCode::ReadParity:
            ListEntry(m_ui.usart_PS, reply);
            break;
        case RequestCode::ReadUpperLimit:
            SignedTenths(m_ui.Conversion_H, reply, 3, false);
            break;
        case RequestCode::ReadLowerLimit:
            SignedTenths(m_ui.Conversion_L, reply, 3, false);
            break;
        case RequestCode::ReadInputEnable:
            ListEntry(m_ui.CV_EN, reply);
            break;
        case RequestCode::ReadSensorEnable:
            ListEntry(m_ui.Sensor_EN, reply);
            break;
        default:
            break;
    }
}

void ReplyDecoder::DecodeRaw(std::int32_t requestCode, const Bytes& reply) {
    if (IsExceptionReply(reply))
        return;

    // The starting values already fit ReadRawProtocol1, so that code passes through the chain
    // unchanged. A code that is none of the three leaves before any field is touched.
    RawLayout layout = RawLayout::Protocol1;
    QLineEdit* box = m_ui.CH_data16Bit;
    const RequestCode code = RequestCodeOf(requestCode);
    if (code == RequestCode::ReadRawProtocol2) {
        layout = RawLayout::Protocol2;
        box = m_ui.CH_data16BitX2;
    } else if (code == RequestCode::ReadRawKestra) {
        layout = RawLayout::Kestra;
        box = m_ui.CH_data16BitKestra;
    } else if (code != RequestCode::ReadRawProtocol1) {
        return;
    }

    const auto hi = ReplyByte(reply, 3);
    const auto lo = ReplyByte(reply, 4);
    std::int32_t raw = 0;
    if (layout == RawLayout::Kestra) {
        if (!hi || !lo)
            return;
        // This layout is signed and does not go through ReplyWord: 0xFF and 0x38 give -200 here,
        // whereas the other layouts show 65336 for the same bytes.
        raw = static_cast<std::int16_t>(*hi << 8 | *lo);
        box->setText(Text(WholeText(raw)));
    } else {
        if (hi)
            ReplyWord = *hi;
        if (!hi || !lo)
            return;
        ReplyWord = ReplyWord * 256 + *lo;
        raw = ReplyWord;
        box->setText(Text(UnsignedText(static_cast<std::uint16_t>(raw))));
    }

    // The input type counts as it stands now, not as it stood at the click.
    const int type = ChosenIndex(*m_ui.Analog_type1, static_cast<int>(kAnalogTypeEntries.size()));
    // The same raw number can convert differently by layout and input type. When the result is of
    // kind None, MAV keeps its previous text.
    const RawReading reading = ConvertRaw(layout, raw, type);
    if (reading.kind != RawReading::Kind::None)
        m_ui.MAV->setText(Text(reading.text));
}

void ReplyDecoder::AfterEcho(std::int32_t, const Bytes& reply) {
    if (!IsExceptionReply(reply) || !m_hooks.AddMonitorLine)
        return;
    // The code byte at index 2 is available from a frame of five bytes up: station, function, code
    // and two CRC bytes.
    const auto exceptionCode = ReplyByte(reply, 2);
    // Without its code byte the frame says too little to name; its echo stands alone.
    if (!exceptionCode)
        return;
    // reply[1] can be indexed directly because IsExceptionReply has already found it inside the
    // frame. It is shown with its high bit still set, so a refused function 3 reads as 83.
    QString line =
        QStringLiteral("异常响应: 功能码 %1, 异常码 %2").arg(Hex2(reply[1]), Hex2(*exceptionCode));
    const QString name = Text(ExceptionName(*exceptionCode));
    if (!name.isEmpty())
        line += QStringLiteral(" (%1)").arg(name);
    m_hooks.AddMonitorLine(line);
}

}  // namespace velq
