// Feeds arbitrary frames, under an arbitrary RequestCode and list selections,
// through the window stack: a request shaped from the frame goes out, the
// frame comes back as its reply. Besides crashes and sanitizer reports it
// traps when a frame that holds no value bytes, an exception reply, a reply
// that does not answer the pending request, or one the parsing rejects
// changes a field.
//
// Input: [code selector] [Analog_type1 selector] [list selector] [flags] frame...
//   flags bit 0: append the frame's CRC, so it passes the check
//   flags bit 1: also apply the frame's reading to the fields directly, CRC or not

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/ModuleCycle.h"
#include "device/Readings.h"
#include "modbus/FrameCodec.h"
#include "modbus/ReplyMatch.h"
#include "modbus/RequestCycle.h"
#include "tests/support/StackRig.h"

namespace {

using namespace velq;

// Every code the window uses, and a few it never sets.
constexpr std::array<std::int32_t, 37> kCodes = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 31, 50,
                                                 51, 54, 55, 56, 57, 59, 60, 61, 62, 63, 255};

// A request the frame could answer: its station and function, and the count
// or register its third to sixth bytes give.
ModbusRequest RequestFor(const Bytes& frame) {
    auto at = [&](std::size_t i) -> std::uint8_t { return i < frame.size() ? frame[i] : 0; };
    ModbusRequest r;
    r.station = at(0);
    r.function = static_cast<std::uint8_t>(at(1) & 0x7F);
    if (r.function == 0x06 || r.function == 0x10) {
        r.address = static_cast<std::uint16_t>(at(2) << 8 | at(3));
        r.count = r.function == 0x10 ? static_cast<std::uint16_t>(at(4) << 8 | at(5)) : 1;
        r.values.assign(r.function == 0x10 ? std::min<std::size_t>(r.count, 123) : 1, 0);
    } else {
        r.count = static_cast<std::uint16_t>(at(2) / 2);
    }
    return r;
}

// The window stack on an open port 1, as the window builds it.
struct Rig : test::StackRig {
    Rig() {
        lib.AddPort(1);
        comm().OpenComm(1, 9600, 0, 0);
        SetAllowMonitor(true);
        for (QLineEdit* box : window.findChildren<QLineEdit*>())
            if (!qobject_cast<QComboBox*>(box->parentWidget()))
                fields.push_back(box);
        for (QComboBox* list : window.findChildren<QComboBox*>())
            lists.push_back(list);
    }

    // Everything a reply may change.
    std::vector<QString> Snapshot() const {
        std::vector<QString> state;
        for (const QLineEdit* box : fields)
            state.push_back(box->text());
        for (const QComboBox* list : lists)
            state.push_back(QString::number(list->currentIndex()) + list->currentText());
        state.push_back(ui.MAV->text());
        return state;
    }

    std::vector<QLineEdit*> fields;
    std::vector<QComboBox*> lists;
};

Rig* g_rig = nullptr;

// A frame with no byte 4 before its CRC holds no value for any field.
bool HoldsNoValue(const Bytes& frame) {
    return frame.size() < 7 || IsExceptionReply(frame);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives for the whole run, like the window's application object.
    new QApplication(*argc, *argv);
    g_rig = new Rig;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    Rig& rig = *g_rig;
    const std::int32_t code = kCodes[data[0] % kCodes.size()];
    const int type = data[1] % 8 - 1;  // -1 .. 5, and 6 for typed text
    const int entry = data[2] % 14 - 1;
    const std::uint8_t flags = data[3];
    Bytes frame(data + 4, data + size);
    if (flags & 1)
        frame = WithCRC(std::move(frame));

    for (QComboBox* list : rig.lists)
        list->setCurrentIndex(entry < list->count() ? entry : -1);
    if (type == 6) {
        rig.ui.Analog_type1->setCurrentIndex(1);
        rig.ui.Analog_type1->setEditText(QStringLiteral("1~5"));
    } else {
        rig.ui.Analog_type1->setCurrentIndex(type);
    }
    for (QLineEdit* box : rig.fields)
        box->setText(QStringLiteral(" "));
    rig.ui.MAV->setText(QStringLiteral("---"));

    // The pending request takes its shape from the frame, so that a frame
    // with its CRC is often the answer and the readings see it.
    const ModbusRequest request = RequestFor(frame);
    // Whether the reading the frame makes is one the window may show.
    const ParsedReply parsed = ParseReply(RequestCodeOf(code), request, frame);
    const bool rejected = std::holds_alternative<ReplyRejection>(parsed);
    const std::vector<QString> before = rig.Snapshot();
    // Under -1 a scan runs: the window takes nothing and the frame stays
    // with the port object.
    if (code == -1)
        rig.module().BeginDetection();
    else
        rig.module().Submit(DeviceRequest{RequestCodeOf(code), request});
    // Nothing sent is the same as no reply; the scripted line takes no empty run.
    if (!frame.empty())
        rig.lib.PeerSendsIn(1, 0, frame);
    // Poll, end of burst, Timer1: the reply is processed well within this.
    rig.vt.Advance(600);
    rig.cycle().DropRequests();
    if (code == -1) {
        rig.module().EndDetection();
        rig.comm().GetData();  // the window leaves it with the port object; don't carry it over
    }
    // A reply that does not answer the request, or says nothing it could be
    // read for, changes nothing.
    if ((MatchReply(request, frame) != ReplyFault::None || rejected) && rig.Snapshot() != before)
        __builtin_trap();
    if (flags & 2)
        rig.stack->readings.Apply(RequestCodeOf(code), parsed);
    if (HoldsNoValue(frame) && rig.Snapshot() != before)
        __builtin_trap();
    // Each input starts from the same rig: what the last one said is gone,
    // so the heap the leak check scans stays the same size.
    rig.lib.ClearLog();
    rig.log.clear();
    rig.monitor.clear();
    rig.boxes.clear();
    return 0;
}
