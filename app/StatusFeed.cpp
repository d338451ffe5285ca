#include "app/StatusFeed.h"

#include "app/OutcomeText.h"
#include "app/StatusBar.h"
#include "device/ExceptionName.h"
#include "device/RegisterMap.h"
#include "modbus/RequestCycle.h"
#include "serial/HexText.h"
#include "session/BusScan.h"

namespace velq {

namespace {

struct Block {
    std::uint16_t base;
    const char* name;  // after the channel; empty for the channel value itself
};

// The per-channel registers, each kChannelCount long from its base.
constexpr Block kChannelBlocks[] = {
    {reg::ChannelValue, ""},       {reg::UpperLimit, "上限"},     {reg::LowerLimit, "下限"},
    {reg::AnalogType, "输入类型"}, {reg::Calibration, "校准"},    {reg::InputEnable, "使能"},
    {reg::RawValue, "AD值"},       {reg::RawValueKestra, "AD值"},
};

struct Single {
    std::uint16_t address;
    const char* name;
};

constexpr Single kSingles[] = {
    {reg::StationAddress, "站地址"},  {reg::BaudRate, "波特率"},
    {reg::Temperature, "模块温度"},   {reg::RandomId, "ID"},
    {reg::StopBits, "停止位"},        {reg::Parity, "校验"},
    {reg::Reboot, "重启模块"},        {reg::SensorType, "传感器输入类型"},
    {reg::ResetComm, "复位通信参数"},
};

QString Channels(int first, int count) {
    if (count == 1)
        return QStringLiteral("CH%1").arg(first + 1);
    return QStringLiteral("CH%1–CH%2").arg(first + 1).arg(first + count);
}

QString Registers(const ModbusRequest& request) {
    const auto hex = [](int r) { return Hex(static_cast<std::uint32_t>(r), 4); };
    if (request.count <= 1)
        return QStringLiteral("寄存器 0x") + hex(request.address);
    return QStringLiteral("寄存器 0x%1–0x%2")
        .arg(hex(request.address), hex(request.address + request.count - 1));
}

}  // namespace

QString StatusFeed::Subject(const ModbusRequest& request) {
    const int first = request.address;
    const int count = request.count == 0 ? 1 : request.count;
    for (const Single& s : kSingles)
        if (first == s.address && count == 1)
            return QString::fromUtf8(s.name);
    for (const Block& b : kChannelBlocks) {
        // Raw values are input registers at 0x0000 too; function 04 reads them.
        if (first >= b.base && first + count <= b.base + kChannelCount) {
            const QString channels = Channels(first - b.base, count);
            const QString name = QString::fromUtf8(b.name);
            return name.isEmpty() ? channels : channels + QLatin1Char(' ') + name;
        }
    }
    return Registers(request);
}

QString StatusFeed::Accepted(const ModbusRequest& request, const Bytes& reply) {
    const QString subject = Subject(request);
    if (reply.size() >= 3 && (reply[1] & 0x80)) {
        const QString name = QString::fromUtf8(ExceptionName(reply[2]));
        return subject + QStringLiteral(" 异常响应: ") +
               (name.isEmpty() ? QStringLiteral("异常码 %1").arg(reply[2]) : name);
    }
    const bool read = request.function == fn::ReadHolding || request.function == fn::ReadInput;
    return subject + (read ? QStringLiteral(" 已读取") : QStringLiteral(" 已写入"));
}

QString StatusFeed::Rejected(ReplyFault fault) {
    return FaultText(fault);
}

StatusFeed::StatusFeed(RequestCycle& cycle, StatusBar& bar) : m_cycle(cycle), m_bar(bar) {
    m_finishedId = cycle.Finished().Attach([this](const Outcome& o) { Finished(o); });
}

StatusFeed::~StatusFeed() {
    m_cycle.Finished().Detach(m_finishedId);
}

QString StatusFeed::Text(const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Answer:
        case OutcomeKind::Exception:
            return Accepted(outcome.request, outcome.reply);
        case OutcomeKind::PortLost:
        case OutcomeKind::Dropped:
            // The port's own text says what happened.
            return {};
        case OutcomeKind::Rejected:
        case OutcomeKind::NoAnswer:
        case OutcomeKind::Unfinished:
        case OutcomeKind::SendFailed:
            break;
    }
    return OutcomeReason(outcome);
}

void StatusFeed::Finished(const Outcome& outcome) {
    // A scan's stations are its window's list; its result comes at its end.
    if (BusScan::IsScanRequest(outcome))
        return;
    const QString text = Text(outcome);
    if (!text.isEmpty() && !m_cycle.Detecting())
        m_bar.SetLastOutcome(text);
}

}  // namespace velq
