#include "app/DetectionHandlers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "detect/cAutoComm.h"
#include "device/RequestCode.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/OpenFailureText.h"
#include "ui_frmMain.h"

namespace velq {

namespace {

// The probe: read 5 holding registers from 0 at station 0; the CRC follows.
constexpr std::string_view kProbeText = "00 03 00 00 00 05";

}  // namespace

DetectionHandlers::DetectionHandlers(Ui::frmMain& ui, cComm& comm, Timer& timer1,
                                     ModuleCycle& module, WindowHooks hooks)
    : m_ui(ui),
      m_comm(comm),
      m_timer1(timer1),
      m_module(module),
      m_detectTimer(timer1.Scheduler()),
      m_hooks(std::move(hooks)) {
    m_clickConnection =
        QObject::connect(m_ui.Command1, &QPushButton::clicked, [this] { Command1_Click(); });
}

DetectionHandlers::~DetectionHandlers() {
    QObject::disconnect(m_clickConnection);
    oAC.reset();
}

void DetectionHandlers::CreateDetector() {
    auto detector = std::make_unique<cAutoComm>();
    detector->StartDetect().Attach(
        [this](std::int32_t port, std::int32_t rate) { oAC_StartDetect(port, rate); });
    detector->RecvData().Attach(
        [this](const Bytes& data, bool& isContinue) { oAC_RecvData(data, isContinue); });
    detector->EndDetect().Attach([this](std::int32_t port, std::int32_t rate, bool isOK) {
        oAC_EndDetect(port, rate, isOK);
    });
    detector->AllOK().Attach([this] { oAC_AllOK(); });
    oAC = std::move(detector);  // the one held before is released here
}

void DetectionHandlers::ReleaseDetector() {
    oAC.reset();
}

void DetectionHandlers::AddMonitorLine(const QString& text) {
    if (m_hooks.AddMonitorLine)
        m_hooks.AddMonitorLine(text);
}

void DetectionHandlers::Command1_Click() {
    m_ui.CH1->setText(QStringLiteral(" "));
    m_ui.bt->setCurrentIndex(0);
    m_ui.just1->setText(QStringLiteral(" "));
    m_ui.fhGPRSaddr->setText(QStringLiteral(" "));

    const Bytes probe = WithCRC(GetByteArrForHexString(kProbeText, " ").value_or(Bytes{}));

    m_ui.Command1->setEnabled(false);
    // The window's own reply handling stands aside for the whole scan.
    m_timer1.SetEnabled(false);
    m_module.BeginDetection();
    CreateDetector();
    m_answered = false;
    oAC->SetPorts(PortsToScan());
    oAC->InitComm(m_comm, m_detectTimer, probe);
    oAC->StartAutoDetect();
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
    AddMonitorLine(QStringLiteral("开始检测: COM-") + QString::number(CurCommPort) +
                   QStringLiteral(", 波特率 = ") + QString::number(CurBaudrate));
}

void DetectionHandlers::oAC_RecvData(const Bytes& outData, bool& isContinue) {
    AddMonitorLine(QStringLiteral("收到: \r\n    ") +
                   QString::fromLatin1(oAC->GetHEXString(outData)));
    isContinue = false;
    m_answered = true;
    // Every module on a bus answers station 0 at once; their replies overlap.
    // The port and rate are right, the stations are found by a scan.
    if (cAutoComm::ProbeReplyGarbled(outData))
        AddMonitorLine(QStringLiteral("可能有多个模块同时应答, 请用 工具 → 扫描总线"));

    // Select the found port by its name: the list holds only the ports that
    // opened at load, so its positions need not match the port numbers. A port
    // that is not listed leaves the selection as it is.
    const int portEntry =
        m_ui.ComboPort->findText(QStringLiteral("COM") + QString::number(oAC->ComPort()));
    if (portEntry >= 0)
        m_ui.ComboPort->setCurrentIndex(portEntry);

    const std::int32_t rate = oAC->Baudrate();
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
    if (!isOK && m_comm.OpenFailure() != cComm::OpenFault::None) {
        AddMonitorLine(QStringLiteral("COM%1: ").arg(CurCommPort) +
                       OpenFailureText(m_comm.OpenFailure(), QString::number(CurBaudrate)));
        return;
    }
    AddMonitorLine(QStringLiteral("完成检测: COM-") + QString::number(CurCommPort) +
                   QStringLiteral(", 波特率 = ") + QString::number(CurBaudrate) +
                   QStringLiteral(", ") +
                   (isOK ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时")));
}

void DetectionHandlers::oAC_AllOK() {
    // A scan that found nothing says so, rather than ending as one that did.
    AddMonitorLine(m_answered ? QStringLiteral("检测完成!") : QStringLiteral("未找到模块"));
    m_detectTimer.SetEnabled(false);
    m_timer1.SetInterval(m_detectTimer.Interval());
    m_module.EndDetection();
    // Runs inside the detector's own tick; the detector does nothing after
    // this handler returns, so it may go now.
    oAC.reset();
    m_ui.Command1->setEnabled(true);
}

}  // namespace velq
