#include "app/DetectionHandlers.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "detect/cAutoComm.h"
#include "modbus/FrameCodec.h"
#include "serial/OpenFailureText.h"
#include "session/Session.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

// The probe: read 5 holding registers from 0 at station 0; the CRC follows.
constexpr std::string_view kProbeText = "00 03 00 00 00 05";

}  // namespace

DetectionHandlers::DetectionHandlers(Ui::frmMain& ui, Session& session, WindowHooks hooks)
    : m_ui(ui), m_session(session), m_hooks(std::move(hooks)) {
    m_clickConnection =
        QObject::connect(m_ui.Command1, &QPushButton::clicked, [this] { StartDetection(); });
    m_tryId = m_session.DetectTry().Attach(
        [this](std::int32_t port, std::int32_t rate) { oAC_StartDetect(port, rate); });
    m_replyId = m_session.DetectReply().Attach(
        [this](const Bytes& data, std::int32_t port, std::int32_t rate) {
            oAC_RecvData(data, port, rate);
        });
    m_tryEndedId =
        m_session.DetectTryEnded().Attach([this](std::int32_t port, std::int32_t rate, bool isOK) {
            oAC_EndDetect(port, rate, isOK);
        });
    m_endedId = m_session.DetectionEnded().Attach([this](bool answered) { oAC_AllOK(answered); });
}

DetectionHandlers::~DetectionHandlers() {
    QObject::disconnect(m_clickConnection);
    m_session.DetectTry().Detach(m_tryId);
    m_session.DetectReply().Detach(m_replyId);
    m_session.DetectTryEnded().Detach(m_tryEndedId);
    m_session.DetectionEnded().Detach(m_endedId);
}

cAutoComm* DetectionHandlers::Detector() const {
    return m_session.Detector();
}

const Timer& DetectionHandlers::DetectTimer() const {
    return m_session.DetectTimer();
}

void DetectionHandlers::AddMonitorLine(const QString& text) {
    if (m_hooks.AddMonitorLine)
        m_hooks.AddMonitorLine(text);
}

void DetectionHandlers::StartDetection() {
    // The button's rule: nothing while it is disabled (the port is open, a
    // scan runs).
    if (!m_ui.Command1->isEnabled())
        return;
    m_ui.CH1->setText(QStringLiteral(" "));
    m_ui.bt->setCurrentIndex(0);
    m_ui.just1->setText(QStringLiteral(" "));
    m_ui.fhGPRSaddr->setText(QStringLiteral(" "));

    const Bytes probe = WithCRC(GetByteArrForHexString(kProbeText, " ").value_or(Bytes{}));

    m_ui.Command1->setEnabled(false);
    if (!m_session.StartDetection(PortsToScan(), probe))
        m_ui.Command1->setEnabled(true);
}

std::vector<std::int32_t> DetectionHandlers::PortsToScan() const {
    std::vector<std::int32_t> ports;
    for (std::int32_t p = cAutoComm::kFirstPort; p <= cAutoComm::kLastPort; ++p)
        ports.push_back(p);
    for (int i = 0; i < m_ui.ComboPort->count(); ++i) {
        const QString text = m_ui.ComboPort->itemText(i);
        bool ok = false;
        const int port = text.startsWith(QLatin1String("COM")) ? text.mid(3).toInt(&ok, 10) : 0;
        if (ok && port > cAutoComm::kLastPort)
            ports.push_back(port);
    }
    return ports;  // the engine sorts them
}

void DetectionHandlers::oAC_StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate) {
    AddMonitorLine(QCoreApplication::translate("DetectionHandlers", "开始检测: COM-%1, 波特率 = %2")
                       .arg(QString::number(CurCommPort), QString::number(CurBaudrate)));
}

void DetectionHandlers::oAC_RecvData(const Bytes& outData, std::int32_t port, std::int32_t rate) {
    AddMonitorLine(QCoreApplication::translate("DetectionHandlers", "收到: ") +
                   QStringLiteral("\r\n    ") + QString::fromLatin1(GetHEXString(outData)));
    // Every module on a bus answers station 0 at once; their replies overlap.
    // The port and rate are right, the stations are found by a scan.
    if (cAutoComm::ProbeReplyGarbled(outData))
        AddMonitorLine(QCoreApplication::translate("DetectionHandlers",
                                                   "可能有多个模块同时应答, 请用 工具 → 扫描总线"));

    // Select the found port by its name: the list holds only the ports that
    // opened at load, so its positions need not match the port numbers. A port
    // that is not listed leaves the selection as it is.
    const int portEntry = m_ui.ComboPort->findText(QStringLiteral("COM") + QString::number(port));
    if (portEntry >= 0)
        m_ui.ComboPort->setCurrentIndex(portEntry);

    for (int i = 0; i < m_ui.Combt->count(); ++i) {
        bool ok = false;
        const long long entry = m_ui.Combt->itemText(i).trimmed().toLongLong(&ok);
        if (ok && entry == rate) {
            m_ui.Combt->setCurrentIndex(i);
            break;
        }
    }
}

void DetectionHandlers::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate,
                                      bool isOK) {
    // A port that did not open is the port's fault, not the rate's.
    const cComm::OpenFault fault = m_session.comm().OpenFailure();
    if (!isOK && fault != cComm::OpenFault::None) {
        AddMonitorLine(QStringLiteral("COM%1: ").arg(CurCommPort) +
                       OpenFailureText(fault, QString::number(CurBaudrate)));
        return;
    }
    const QString line = isOK ? QCoreApplication::translate(
                                    "DetectionHandlers", "完成检测: COM-%1, 波特率 = %2, 通讯正常")
                              : QCoreApplication::translate(
                                    "DetectionHandlers", "完成检测: COM-%1, 波特率 = %2, 通讯超时");
    AddMonitorLine(line.arg(QString::number(CurCommPort), QString::number(CurBaudrate)));
}

void DetectionHandlers::oAC_AllOK(bool answered) {
    AddMonitorLine(answered ? QCoreApplication::translate("DetectionHandlers", "检测完成!")
                            : QCoreApplication::translate("DetectionHandlers", "未找到模块"));
    m_ui.Command1->setEnabled(true);
}

}  // namespace velq
