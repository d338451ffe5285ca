#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/FormDefaults.h"
#include "app/TransactionMonitor.h"
#include "app/ReplyDecoder.h"
#include "app/DeviceCommands.h"
#include "modbus/FrameCodec.h"
#include "modbus/RequestCycle.h"
#include "serial/ScriptedSerialBackend.h"
#include "serial/Timer.h"
#include "serial/VirtualTime.h"
#include "serial/cComm.h"
#include "tests/support/LineRig.h"
#include "ui_frmMain.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velq::test {

inline constexpr std::uint16_t kResetKey = 0x5AA5;

// The frame with its CRC appended.
inline Bytes WithCrc(Bytes frame) {
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    GetCRC(frame, static_cast<std::int16_t>(frame.size()), lo, hi);
    frame.push_back(lo);
    frame.push_back(hi);
    return frame;
}

// A one-register reply (function 03) from station 1 carrying word.
inline Bytes WordReply(std::uint16_t word, std::uint8_t function = 0x03) {
    return WithCrc({0x01, function, 0x02, static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word & 0xFF)});
}

// The window's controls as the main window wires them: an open port 1 on the
// scripted line, Timer1 at 300 ms, the request cycle, the commands (with the
// guard of bt) and the decoder in its three hooks. Every monitor line and
// message box lands in one log, in order.
struct DecodeRig : LineRig {
    DecodeRig() {
        ui.setupUi(&window);
        ApplyFormDefaults(ui);
        lib.AddPort(1);
        comm.InitObject(pollTimer);
        timer1.SetInterval(300);
        EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
        WindowHooks hooks;
        hooks.AddMonitorLine = [this](const QString& line) {
            log.push_back(QStringLiteral("monitor ") + line);
        };
        hooks.MessageBox = [this](const QString& text, const QString& title, MsgIcon icon) {
            log.push_back(QStringLiteral("box ") + text);
            boxTitles.push_back(title);
            boxIcons.push_back(icon);
        };
        hooks.Yield = [] {};
        cycle = std::make_unique<RequestCycle>(comm, timer1, hooks);
        cycle->AllowMonitor = true;
        transactions = std::make_unique<TransactionMonitor>(*cycle, hooks.AddMonitorLine);
        SystemSettings settings;
        settings.ResetKey = kResetKey;
        commands = std::make_unique<DeviceCommands>(ui, *cycle, hooks, settings);
        decoder = std::make_unique<ReplyDecoder>(ui, hooks, settings);
        decoder->Serve(*cycle);
    }

    QLineEdit* Box(const char* name) { return window.findChild<QLineEdit*>(QLatin1String(name)); }
    QComboBox* List(const char* name) { return window.findChild<QComboBox*>(QLatin1String(name)); }

    // Every text box of the window (not the edit fields of the lists).
    std::vector<QLineEdit*> TextBoxes() const {
        std::vector<QLineEdit*> boxes;
        for (QLineEdit* box : window.findChildren<QLineEdit*>())
            if (!qobject_cast<QComboBox*>(box->parentWidget()))
                boxes.push_back(box);
        return boxes;
    }
    // Every text box by name, with its text.
    std::vector<std::pair<QString, QString>> BoxTexts() const {
        std::vector<std::pair<QString, QString>> texts;
        for (const QLineEdit* box : TextBoxes())
            texts.emplace_back(box->objectName(), box->text());
        return texts;
    }

    // The module answers the next request with reply, 20 ms after it.
    void AnswerWith(Bytes reply) {
        lib.onWrite = [this, reply](int port, const Bytes&) {
            lib.PeerSendsIn(port, 20, reply);
            lib.onWrite = nullptr;
        };
    }
    // Long enough for any reply to be polled, announced and processed.
    void Settle() { vt.Advance(1000); }

    QWidget window;
    Ui::frmMain ui;
    std::vector<QString> log;
    std::vector<QString> boxTitles;
    std::vector<MsgIcon> boxIcons;
    std::unique_ptr<RequestCycle> cycle;
    std::unique_ptr<TransactionMonitor> transactions;
    std::unique_ptr<DeviceCommands> commands;
    std::unique_ptr<ReplyDecoder> decoder;
};

}  // namespace velq::test
