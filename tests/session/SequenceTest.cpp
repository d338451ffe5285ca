/*
 * Runs request sequences against a simulated module on a scripted line and checks their order,
 * their first failure, a cancel and the hold on continuous reading. Each test starts a sequence,
 * then alternates passes of the Qt event loop with steps of virtual time, since the replies come
 * with the clock and the sequence hands them on from the event loop. The end callback fills an
 * optional, which both stops the loop and carries the result to the checks. The frames recorded by
 * the rig show what really went out on the line.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>
#include <vector>

#include "device/ConfigRegisters.h"
#include "session/RequestSequence.h"
#include "tests/session/SessionRig.h"

namespace velq {
namespace {

using test::SessionRig;

// A configuration read run through the session's cycle, on virtual time;
// the run hands on its replies and its end from the event loop.
struct SequenceRig : SessionRig {
    SequenceRig() {
        // The port has to be on the line before the Open below. The pointer leads into the rig's
        // deque, so adding modules at the end keeps it good, but clearing the modules does not.
        module = &AddModule(4);
        EXPECT_EQ(session.Open({4, 9600, 0, 0}), 0);
    }
    // Runs until the sequence has ended (bounded: a run that never ends fails).
    std::optional<RequestSequence::Result> Run(std::vector<ModbusRequest> requests,
                                               RequestSequence::ReplyHandler onReply = {}) {
        std::optional<RequestSequence::Result> result;
        sequence.Start(std::move(requests), std::move(onReply),
                       [&](const RequestSequence::Result& r) { result = r; });
        // At most 2000 steps of 10 ms, so 20 s of virtual time; an empty optional after that makes
        // the caller's ASSERT_TRUE fail.
        for (int i = 0; i < 2000 && !result; ++i) {
            QCoreApplication::processEvents();
            vt.Advance(10);
        }
        return result;
    }
    Module* module = nullptr;
    // Works on the cycle of the base's session; as a member of the derived rig it is destroyed
    // before that session.
    RequestSequence sequence{session.cycle()};
};

TEST(SessionSequence, OneRequestAtATimeEveryReplyHandedOnInOrder) {
    SequenceRig rig;
    const std::vector<ModbusRequest> reads = ConfigReads(1);
    std::vector<std::size_t> handed;
    const auto r = rig.Run(reads, [&](std::size_t index, const Bytes&) {
        // The next request goes out only after this one's answer.
        EXPECT_EQ(rig.frames.size(), index + 1);
        handed.push_back(index);
        return std::string();
    });
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->failedAt);
    EXPECT_EQ(r->answered, reads.size());
    ASSERT_EQ(handed.size(), reads.size());
    for (std::size_t i = 0; i < handed.size(); ++i)
        EXPECT_EQ(handed[i], i);
    EXPECT_EQ(rig.frames.size(), reads.size());
}

TEST(SessionSequence, TheFirstFailureEndsTheRunWithWhatBecameOfIt) {
    const struct {
        const char* name;
        bool silentModule;
        bool handlerRefuses;
        bool closeFirst;
    } rows[] = {
        {"no answer", true, false, false},
        {"handler refuses", false, true, false},
        {"port closed", false, false, true},
    };
    for (const auto& row : rows) {
        SequenceRig rig;
        // With no module left the rig still records the frame but nothing replies, so the request
        // ends unanswered.
        if (row.silentModule)
            rig.modules.clear();
        // Closing before the start makes the submit itself fail: the result carries a refusal, and
        // nothing was sent that could be unanswered.
        if (row.closeFirst)
            rig.session.Close();
        const auto r = rig.Run(ConfigReads(1), [&](std::size_t, const Bytes&) {
            return row.handlerRefuses ? std::string("refused") : std::string();
        });
        ASSERT_TRUE(r) << row.name;
        ASSERT_TRUE(r->failedAt) << row.name;
        EXPECT_EQ(*r->failedAt, 0u) << row.name;
        // A reply its handler refuses does not count as answered, so this holds for that row too.
        EXPECT_EQ(r->answered, 0u) << row.name;
        if (row.silentModule) {
            ASSERT_TRUE(r->ended) << row.name;
            EXPECT_EQ(r->ended->kind, OutcomeKind::NoAnswer);
            EXPECT_TRUE(r->sentUnanswered);  // a write may have taken
        }
        if (row.handlerRefuses) {
            EXPECT_EQ(r->handlerRefusal, "refused");
        }
        if (row.closeFirst) {
            EXPECT_EQ(r->refused, RequestCycle::SubmitResult::PortClosed);
            EXPECT_FALSE(r->sentUnanswered);
        }
        // Nothing more went out after the failure.
        EXPECT_LE(rig.frames.size(), 1u) << row.name;
    }
}

TEST(SessionSequence, ACancelLetsTheRequestOnTheLineFinishAndSendsNoMore) {
    SequenceRig rig;
    // The long delay leaves a gap between the frame and its reply, and the cancel has to fall into
    // that gap.
    rig.module->replyDelayMs = 200;
    std::optional<RequestSequence::Result> result;
    rig.sequence.Start(ConfigReads(1), {}, [&](const RequestSequence::Result& r) { result = r; });
    for (int i = 0; i < 20 && rig.frames.empty(); ++i) {
        QCoreApplication::processEvents();
        rig.vt.Advance(10);
    }
    ASSERT_EQ(rig.frames.size(), 1u);
    rig.sequence.Cancel();
    for (int i = 0; i < 2000 && !result; ++i) {
        QCoreApplication::processEvents();
        rig.vt.Advance(10);
    }
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->cancelled);
    EXPECT_EQ(result->answered, 1u);
    EXPECT_EQ(rig.frames.size(), 1u);
}

// While a transfer holds the line, continuous reading sends nothing.
TEST(SessionSequence, ContinuousReadingWaitsWhileTheRunHoldsTheLine) {
    SequenceRig rig;
    rig.session.Continuous().SetHold([&] { return rig.sequence.Running(); });
    rig.session.Continuous().Start(100);
    // Leaves just the frames written from the run onwards for the check below.
    rig.frames.clear();
    const auto r = rig.Run(ConfigReads(1));
    ASSERT_TRUE(r);
    // Byte 3 is the low byte of the register address in a Modbus read request.
    for (const Bytes& frame : rig.frames)
        EXPECT_NE(frame[3], 0x28) << "a read of the channels during the run";
    rig.vt.Advance(300);
    // The hold pauses the reading without stopping it, so it still counts as running after the
    // sequence.
    EXPECT_TRUE(rig.session.Continuous().Running());
}

}  // namespace
}  // namespace velq
