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

#include "device/Readings.h"
#include "device/Requests.h"
#include "modbus/FrameCodec.h"
#include "tests/support/StackRig.h"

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

// The settings of the reply tests: the reset key is kResetKey.
inline SystemSettings DecodeSettings() {
    SystemSettings settings;
    settings.ResetKey = kResetKey;
    return settings;
}

// The window stack on an open port 1, the monitor echo on. Every monitor line
// and message box lands in one log, in order.
struct DecodeRig : StackRig {
    DecodeRig() : StackRig(DecodeSettings()) {
        lib.AddPort(1);
        EXPECT_EQ(comm().OpenComm(1, 9600, 0, 0), 0);
        SetAllowMonitor(true);
    }

    // What the readings make of reply to the request the window sends under
    // code: station 1, CH1 (a write of the station address for the codes no
    // read sets).
    void Decode(std::int32_t code, const Bytes& reply) {
        const RequestCode c = RequestCodeOf(code);
        ModbusRequest request = WriteStationAddress(1, 5).request;
        if (const auto read = ReadFor(c, 1, 0))
            request = read->request;
        else if (c == RequestCode::ResetComm)
            request = ResetComm(1, kResetKey).request;
        stack->readings.Apply(c, ParseReply(c, request, reply));
    }

    QLineEdit* Box(const char* name) { return window.findChild<QLineEdit*>(QLatin1String(name)); }
    QComboBox* List(const char* name) { return window.findChild<QComboBox*>(QLatin1String(name)); }

    // Every text box of the window (not the edit fields of the lists).
    std::vector<QLineEdit*> TextBoxes() const {
        std::vector<QLineEdit*> found;
        for (QLineEdit* box : window.findChildren<QLineEdit*>())
            if (!qobject_cast<QComboBox*>(box->parentWidget()))
                found.push_back(box);
        return found;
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
};

}  // namespace velq::test
