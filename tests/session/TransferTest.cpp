/*
 * Tests moving a module's configuration to a file and from a given configuration into the module,
 * and the planning of the writes behind it. A save reads the groups and writes the file; a load
 * reads, compares, waits for an answer, then writes and reads back. TransferRig hooks into the
 * line and the transfer's events, so a test can silence frames, act on them or answer the
 * comparison, and it keeps what was raised. The transfer tests turn the Qt event loop and step
 * virtual time together; the plan test needs neither.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "device/ConfigFile.h"
#include "modbus/FrameCodec.h"
#include "modbus/ModbusRequest.h"
#include "session/ModuleTransfer.h"
#include "session/WritePlan.h"
#include "tests/session/SessionRig.h"

namespace velq {
namespace {

using Step = ModuleTransfer::Step;
using Kind = TransferEnd::Kind;

// Joins bytes 2 and 3, high byte first: 01 03 00 28 gives 0x0028. The frame must have at least
// four bytes, as this is not checked.
std::uint16_t RegisterOf(const Bytes& frame) {
    return static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
}

// A session with one module on port 4; a frame `silent` picks is heard and
// not answered. Everything the transfer raises is kept.
struct TransferRig : test::SessionRig {
    TransferRig() {
        module = &AddModule(4);
        // Replaces the handler the base rig installed, so this one has to pass the frame to Heard
        // itself, or no module would answer.
        lib.onWrite = [this](int port, const Bytes& written) {
            // Heard does the recording for other frames; a silenced one never gets there and is
            // recorded here, so each frame is kept once.
            if (silent && silent(written))
                return frames.push_back(written);
            // Runs before the module hears the frame and before the frame is recorded, so a Cancel
            // or Close made here comes ahead of the reply.
            if (onFrame)
                onFrame(written);
            Heard(port, written);
        };
        EXPECT_EQ(session.Open({4, 9600, 0, 0}), 0);
        ModuleTransfer& t = session.Transfer();
        // Keeps the whole series of counts for a step, so a test can see one that was skipped or
        // repeated; of the totals the last one stands.
        t.Progress().Attach([this](Step step, int done, int total) {
            progress[step].push_back(done);
            totals[step] = total;
        });
        t.Read().Attach([this](const ModuleConfig&) { ++reads; });
        t.Compared().Attach([this](const std::vector<ConfigDifference>& d) {
            compared = d.size();
            // The answer is given from inside the event, so Write and Decline are called while the
            // transfer is still raising Compared. With no answer set, the transfer goes on
            // waiting.
            if (answer)
                answer(session.Transfer());
        });
        t.FieldWritten().Attach([this](const FieldRef& f) { written.push_back(f); });
        t.Ended().Attach([this](const TransferEnd& e) { end = e; });
    }
    // Runs until the transfer has ended (bounded: one that never ends fails).
    void Run() {
        // At most 6000 steps of 10 ms, which is 60 s of virtual time.
        for (int i = 0; i < 6000 && session.Transfer().Running(); ++i) {
            QCoreApplication::processEvents();
            vt.Advance(10);
        }
        // A failed ASSERT leaves this method only, so callers wrap Run in ASSERT_NO_FATAL_FAILURE
        // before they read through end.
        ASSERT_FALSE(session.Transfer().Running());
        ASSERT_TRUE(end);
    }
    // Reads the simulated registers directly, not over the line, so it adds no frames and works
    // with the port closed. It covers the same groups a transfer reads and decodes them the same
    // way; std::get throws if the registers make no valid configuration.
    ModuleConfig ModuleNow() {
        RegisterImage image;
        for (const ModbusRequest& read : ConfigReads(1))
            for (std::uint16_t k = 0; k < read.count; ++k)
                image[read.address + k] = *module->sim.Read(read.address + k, 0x03, vt.TickCount());
        return std::get<ModuleConfig>(ConfigFromRegisters(image));
    }
    // Copies the frames recorded since an earlier count; from must not be greater than the present
    // number of frames.
    std::vector<Bytes> FramesFrom(std::size_t from) const {
        return {frames.begin() + static_cast<std::ptrdiff_t>(from), frames.end()};
    }

    Module* module = nullptr;
    // This hook and the next two are optional; an empty one is skipped.
    std::function<bool(const Bytes&)> silent;
    std::function<void(const Bytes&)> onFrame;
    std::function<void(ModuleTransfer&)> answer;
    std::map<Step, std::vector<int>> progress;
    std::map<Step, int> totals;
    int reads = 0;
    std::size_t compared = 0;
    std::vector<FieldRef> written;
    std::optional<TransferEnd> end;
    // Removed with its contents when the rig goes, so files do not pass from one test to the next.
    QTemporaryDir dir;
};

// Both ends are included: Steps(0, 7) gives eight numbers, 0 to 7.
std::vector<int> Steps(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// A save reads the seven groups in order, one after the other's answer, with
// the continuous reading held off meanwhile, and writes what it read.
TEST(SessionTransfer, SaveReadsEachGroupInTurnIntoTheFile) {
    TransferRig rig;
    const QString path = rig.dir.filePath(QStringLiteral("m.json"));
    // Started first and given 200 ms, so that the save has a running reading to hold off.
    rig.session.Continuous().Start(100);
    rig.vt.Advance(200);
    QCoreApplication::processEvents();
    const std::size_t before = rig.frames.size();
    ASSERT_TRUE(rig.session.Transfer().Save(1, path));
    EXPECT_FALSE(rig.session.Transfer().Save(1, path)) << "one at a time";
    ASSERT_NO_FATAL_FAILURE(rig.Run());
    rig.session.Continuous().Stop();

    EXPECT_EQ(rig.end->kind, Kind::Saved);
    EXPECT_EQ(rig.end->path, path);
    EXPECT_EQ(rig.reads, 1);
    // One report at the start with 0 done, then one after each group.
    EXPECT_EQ(rig.progress[Step::Reading], Steps(0, 7));
    EXPECT_EQ(rig.totals[Step::Reading], 7);
    // The reading on the line when the save began finishes; then the seven,
    // with no channel read between them.
    std::vector<Bytes> sent = rig.FramesFrom(before);
    while (!sent.empty() && RegisterOf(sent.front()) == 0x0028)
        sent.erase(sent.begin());
    const std::vector<ModbusRequest> reads = ConfigReads(1);
    // Not an exact count, because the continuous reading may send again between the end of the
    // save and its Stop.
    ASSERT_GE(sent.size(), reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(sent[i], WithCRC(RequestBytes(reads[i]))) << i;

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = ConfigFromJson(file.readAll());
    ASSERT_TRUE(std::holds_alternative<ModuleConfig>(saved));
    // Compares the file, read back through the JSON parser, with the module's own registers, so a
    // loss in either direction would show.
    EXPECT_EQ(std::get<ModuleConfig>(saved), rig.ModuleNow());
}

// While the operator looks at what a load would change, the line is the
// transfer's: the continuous reading waits until it has ended.
TEST(SessionTransfer, TheContinuousReadingWaitsUntilTheTransferEnds) {
    TransferRig rig;
    ModuleConfig next = rig.ModuleNow();
    // One changed field, hence the single difference expected below.
    next.channels[0].upper = 200;
    rig.session.Continuous().Start(100);
    rig.session.Transfer().Load(1, next);
    // Waits for the comparison and not for the end: no answer is set, so the transfer stays at the
    // question.
    for (int i = 0; i < 300 && !rig.compared; ++i) {
        QCoreApplication::processEvents();
        rig.vt.Advance(10);
    }
    ASSERT_EQ(rig.compared, 1u);
    const auto channelReads = [&] {
        return std::count_if(rig.frames.begin(), rig.frames.end(),
                             [](const Bytes& f) { return RegisterOf(f) == 0x0028; });
    };
    const auto before = channelReads();
    // 100 steps of 10 ms make 1 s, ten times the 100 ms period, so a reading that was not held
    // would have been seen.
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        rig.vt.Advance(10);
    }
    EXPECT_EQ(channelReads(), before) << "nothing read while the operator is asked";
    rig.session.Transfer().Decline();
    // Holds without another pass of the event loop: Decline ends the transfer before it returns.
    ASSERT_TRUE(rig.end);
    EXPECT_EQ(rig.end->kind, Kind::Declined);
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        rig.vt.Advance(10);
    }
    // The reading goes on by itself once the transfer has ended; no second Start is needed.
    EXPECT_GT(channelReads(), before);
    rig.session.Continuous().Stop();
}

// A read that fails, or a cancel, ends the save with no file; the cancel
// lets the read on the line finish and sends no more.
TEST(SessionTransfer, AFailedOrCancelledReadSavesNothing) {
    {
        TransferRig rig;
        const QString path = rig.dir.filePath(QStringLiteral("m.json"));
        // Silences one group and leaves the others answered, so the failure must name exactly this
        // read.
        rig.silent = [](const Bytes& f) { return RegisterOf(f) == 0x003C; };
        rig.session.Transfer().Save(1, path);
        ASSERT_NO_FATAL_FAILURE(rig.Run());
        EXPECT_EQ(rig.end->kind, Kind::ReadFailed);
        EXPECT_EQ(rig.end->failedRead.address, 0x003C);
        ASSERT_TRUE(rig.end->run.ended);
        EXPECT_EQ(rig.end->run.ended->kind, OutcomeKind::NoAnswer);
        // Read is raised once the whole configuration is in, so a run that breaks off does not
        // raise it.
        EXPECT_EQ(rig.reads, 0);
        EXPECT_FALSE(QFile::exists(path));
    }
    {
        TransferRig rig;
        const QString path = rig.dir.filePath(QStringLiteral("m.json"));
        // Cancels while the first read is being written; the module still hears and answers that
        // frame, and no second one follows.
        rig.onFrame = [&](const Bytes&) { rig.session.Transfer().Cancel(); };
        rig.session.Transfer().Save(1, path);
        ASSERT_NO_FATAL_FAILURE(rig.Run());
        EXPECT_EQ(rig.end->kind, Kind::Cancelled);
        EXPECT_EQ(rig.frames.size(), 1u);
        EXPECT_FALSE(QFile::exists(path));
    }
}

// Every field differs: the type and the enable blocks go whole with function
// 10, first; the rest one register at a time; the progress counts fields;
// each group written is read back and every write reads back as written.
TEST(SessionTransfer, AFullLoadWritesTheTwoBlocksWholeThenSinglyAndReadsBack) {
    TransferRig rig;
    ModuleConfig next = rig.ModuleNow();
    for (int ch = 0; ch < kChannelCount; ++ch) {
        ChannelConfig& c = next.channels[static_cast<std::size_t>(ch)];
        c.type = 5;
        c.enable = 1;
        c.upper = 200 + ch;
        c.lower = -10 - ch;
        // The first six channels get -6 to -1 and the other six 1 to 6, so 0 is left out and no
        // two channels share a value.
        c.calibration = ch < 6 ? ch - 6 : ch - 5;
    }
    next.sensorType = 2;
    // False leaves the line settings out of the write, as the row where only the line differs
    // shows further down.
    rig.answer = [](ModuleTransfer& t) { t.Write(false); };
    const std::size_t before = rig.frames.size();
    ASSERT_TRUE(rig.session.Transfer().Load(1, next));
    ASSERT_NO_FATAL_FAILURE(rig.Run());

    // Five fields on each of twelve channels and the sensor type: 5 * 12 + 1 = 61.
    EXPECT_EQ(rig.compared, 61u);
    EXPECT_EQ(rig.end->kind, Kind::Loaded);
    EXPECT_EQ(rig.end->sorted.confirmed.size(), 61u);
    EXPECT_TRUE(rig.end->sorted.unconfirmed.empty());
    EXPECT_EQ(rig.end->readBackEnd, TransferEnd::ReadBack::Done);
    EXPECT_EQ(rig.written.size(), 61u);
    EXPECT_EQ(rig.ModuleNow(), next);
    EXPECT_EQ(rig.end->shown.config, next);
    EXPECT_TRUE(rig.end->shown.unknown.empty());

    std::vector<std::pair<int, std::uint16_t>> writes;
    // Keeps single writes (0x06) and block writes (0x10) and passes over the reads, in the order
    // they went out.
    for (const Bytes& b : rig.FramesFrom(before))
        if (b[1] == 0x06 || b[1] == 0x10)
            writes.emplace_back(b[1], RegisterOf(b));
    // Two blocks for type and enable, then upper, lower and calibration for twelve channels (36),
    // then the sensor type.
    ASSERT_EQ(writes.size(), 2u + 36u + 1u);
    EXPECT_EQ(writes[0], (std::pair<int, std::uint16_t>{0x10, 0x00C8}));
    EXPECT_EQ(writes[1].first, 0x10);
    for (std::size_t i = 2; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].first, 0x06) << i;
    EXPECT_EQ(writes.back().second, 0x00DC);

    // A block counts all its fields at once when it is answered, so the count goes 0, 12, 24 and
    // from there one by one to 61.
    std::vector<int> counted{0, 12};
    const std::vector<int> singly = Steps(24, 61);
    counted.insert(counted.end(), singly.begin(), singly.end());
    EXPECT_EQ(rig.progress[Step::Writing], counted);
    // Six of the seven groups, since just the groups that were written are read back.
    EXPECT_EQ(rig.progress[Step::ReadingBack], Steps(0, 6));
}

// What became of each write, as the report sorts it, and the loads that
// write nothing.
TEST(SessionTransfer, EachEndOfALoadSaysWhatBecameOfTheWrites) {
    // Makes thirteen differences: twelve types, which go as a block, and one upper limit, which
    // goes singly after it.
    const auto allTypes = [](ModuleConfig c) {
        for (ChannelConfig& ch : c.channels)
            ch.type = 5;
        c.channels[0].upper = 200;
        return c;
    };
    // Makes two single writes, which the row that closes the port at the second write depends on.
    const auto oneUpper = [](ModuleConfig c) {
        c.channels[0].upper = 200;
        c.sensorType = 2;
        return c;
    };
    struct Row {
        const char* name;
        std::function<ModuleConfig(ModuleConfig)> change;
        std::function<void(ModuleTransfer&)> answer;
        std::function<bool(const Bytes&)> silent;
        bool closeAtSecondWrite;
        Kind kind;
        // These count fields, not frames. In the first row the block of 12 types goes unanswered
        // and ends the writing, so the upper limit is never sent: 0 confirmed, 12 unanswered, 1
        // not written and 12 unknown.
        std::size_t confirmed, unanswered, notWritten, unknown;
        TransferEnd::ReadBack readBack;
    };
    const auto write = [](ModuleTransfer& t) { t.Write(false); };
    const Row rows[] = {
        {"a block unanswered may have taken all twelve", allTypes, write,
         [](const Bytes& f) { return f[1] == 0x10; }, false, Kind::Loaded, 0, 12, 1, 12,
         TransferEnd::ReadBack::Done},
        // The first write was answered but cannot be read back: unknown too.
        {"the port closed under the second write",
         oneUpper,
         write,
         {},
         true,
         Kind::Loaded,
         0,
         1,
         0,
         2,
         TransferEnd::ReadBack::PortClosed},
        {"nothing differs",
         [](ModuleConfig c) { return c; },
         write,
         {},
         false,
         Kind::Same,
         0,
         0,
         0,
         0,
         TransferEnd::ReadBack::Done},
        {"declined",
         oneUpper,
         [](ModuleTransfer& t) { t.Decline(); },
         {},
         false,
         Kind::Declined,
         0,
         0,
         0,
         0,
         TransferEnd::ReadBack::Done},
        {"only the line differs, left out",
         [](ModuleConfig c) {
             // An index and not a rate: 6 stands for 19200 in the line settings.
             c.baud = 6;
             return c;
         },
         write,
         {},
         false,
         Kind::LineOnly,
         0,
         0,
         0,
         0,
         TransferEnd::ReadBack::Done},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TransferRig rig;
        rig.answer = row.answer;
        rig.silent = row.silent;
        int writes = 0;
        if (row.closeAtSecondWrite)
            rig.onFrame = [&](const Bytes& f) {
                // Reads do not raise the count, because the function is tested first. The first
                // write has been answered by then, as requests go one at a time; the second is cut
                // off before the module hears it.
                if (f[1] == 0x06 && ++writes == 2)
                    rig.session.Close();
            };
        const std::size_t before = rig.frames.size();
        rig.session.Transfer().Load(1, row.change(rig.ModuleNow()));
        ASSERT_NO_FATAL_FAILURE(rig.Run());
        EXPECT_EQ(rig.end->kind, row.kind);
        EXPECT_EQ(rig.end->sorted.confirmed.size(), row.confirmed);
        EXPECT_EQ(rig.end->sorted.unanswered.size(), row.unanswered);
        EXPECT_EQ(rig.end->sorted.notWritten.size(), row.notWritten);
        EXPECT_EQ(rig.end->readBackEnd, row.readBack);
        // What may have been written is not shown as known.
        EXPECT_EQ(rig.end->shown.unknown.size(), row.unknown);
        // A load that ends in any other way must have left the module untouched.
        if (row.kind != Kind::Loaded) {
            for (const Bytes& f : rig.FramesFrom(before))
                EXPECT_EQ(f[1], 0x03) << "only reads";
        }
    }
}

// The plan of a write: a block only when all twelve channels of it are
// written, in channel order; everything else one by one in its own order.
TEST(PlanWrites, BlocksOnlyWhenAllTwelveChannelsAreWritten) {
    ModuleConfig now;
    struct Row {
        const char* name;
        std::function<void(ModuleConfig&)> change;
        // Runs in parallel with functions: {12, 1} beside {0x10, 0x06} means one block of twelve,
        // then one single write.
        std::vector<int> stepSizes;
        std::vector<int> functions;
    };
    const auto allTypes = [](ModuleConfig& c) {
        for (auto& ch : c.channels)
            ch.type = 5;
    };
    const std::vector<Row> rows = {
        {"one type", [](ModuleConfig& c) { c.channels[3].type = 5; }, {1}, {0x06}},
        {"eleven types",
         [](ModuleConfig& c) {
             // Stops before the last channel, one short of a block, so eleven single writes are
             // expected.
             for (std::size_t ch = 0; ch + 1 < c.channels.size(); ++ch)
                 c.channels[ch].type = 5;
         },
         std::vector<int>(11, 1), std::vector<int>(11, 0x06)},
        {"all types", allTypes, {12}, {0x10}},
        {"all types and one upper",
         [&](ModuleConfig& c) {
             allTypes(c);
             c.channels[0].upper = 5;
         },
         {12, 1},
         {0x10, 0x06}},
        {"all enables and the sensor",
         [](ModuleConfig& c) {
             for (auto& ch : c.channels)
                 ch.enable = 0;
             c.sensorType = 3;
         },
         {12, 1},
         {0x10, 0x06}},
        {"all uppers stay single",
         [](ModuleConfig& c) {
             // Upper limits have no block form in the plan, even when all twelve change.
             for (auto& ch : c.channels)
                 ch.upper = 7;
         },
         std::vector<int>(12, 1), std::vector<int>(12, 0x06)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModuleConfig next = now;
        row.change(next);
        std::vector<ConfigWrite> writes = RestoreWrites(1, now, next, false);
        // The steps index into writes as it stands after PlanWrites, so the checks below read that
        // list; this copy serves to show that the number of writes has not changed.
        const std::vector<ConfigWrite> asPlanned = writes;
        const std::vector<WriteStep> steps = PlanWrites(writes);
        std::vector<int> sizes, functions;
        std::size_t at = 0;
        for (const WriteStep& step : steps) {
            // Each step begins where the one before it ended, so there is no gap or overlap. For
            // sizes 12 and 1 the steps begin at 0 and 12 and at ends at 13, the number of writes.
            EXPECT_EQ(step.first, at);
            at += step.count;
            sizes.push_back(static_cast<int>(step.count));
            functions.push_back(step.request.function);
            if (step.request.function == 0x10) {
                // The block carries each channel's own word, on its registers.
                ASSERT_EQ(step.request.values.size(), step.count);
                for (std::size_t i = 0; i < step.count; ++i) {
                    EXPECT_EQ(writes[step.first + i].field.channel, static_cast<int>(i));
                    EXPECT_EQ(step.request.values[i], writes[step.first + i].request.values[0]);
                    EXPECT_EQ(step.request.address + i, writes[step.first + i].request.address);
                }
            } else {
                // A single step sends the planned write's own request unchanged.
                EXPECT_EQ(step.request, writes[step.first].request);
            }
        }
        EXPECT_EQ(at, writes.size());
        EXPECT_EQ(writes.size(), asPlanned.size());
        EXPECT_EQ(sizes, row.stepSizes);
        EXPECT_EQ(functions, row.functions);
    }
}

}  // namespace
}  // namespace velq
