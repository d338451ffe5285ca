// Counts every heap allocation of the process, so it lives in a test program
// of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "serial/Timer.h"
#include "serial/cComm.h"
#include "testing/ScriptedSerialBackend.h"
#include "testing/VirtualTime.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t n) {
    if (g_counting)
        ++g_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t n, std::align_val_t al) {
    if (g_counting)
        ++g_allocations;
    const std::size_t a = static_cast<std::size_t>(al);
    const std::size_t size = (n + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, size ? size : a))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t al) {
    return AllocateAligned(n, al);
}
void* operator new[](std::size_t n, std::align_val_t al) {
    return AllocateAligned(n, al);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

using namespace velq;

namespace {

struct Counting {
    Counting() {
        g_allocations = 0;
        g_counting = true;
    }
    ~Counting() { g_counting = false; }
    long Count() const { return g_allocations; }
};

// The port object on the scripted line with COM1 open at 9600, counting its
// announcements; notifyArrivals lets the line wake it instead of a free poll.
struct PollRig {
    explicit PollRig(bool notifyArrivals) : lib(vt), timer(vt), comm(lib, vt) {
        if (notifyArrivals)
            lib.NotifyArrivals(vt);
        comm.InitObject(timer);
        lib.AddPort(1);
        opened = comm.OpenComm(1, 9600, 0, 0);
        comm.OnComm().Attach([this] { ++announced; });
    }

    // Heap allocations while ms of hand-driven time pass.
    long AllocationsOver(std::uint32_t ms) {
        Counting c;
        vt.Advance(ms);
        return c.Count();
    }

    VirtualTime vt;
    ScriptedSerialBackend lib;
    Timer timer;
    cComm comm;
    std::int32_t opened = -1;
    int announced = 0;
};

}  // namespace

TEST(cCommPollAllocation, CounterSeesAllocations) {
    long seen = 0;
    {
        Counting c;
        auto* v = new std::vector<int>(100);
        seen = c.Count();
        delete v;
    }
    EXPECT_GE(seen, 2);
}

TEST(cCommPollAllocation, PollsAllocateNothingWhileCollectingAnnouncingAndOverflowing) {
    PollRig rig(false);
    ASSERT_EQ(rig.opened, 0);
    // Everything the peer will send is scripted before counting starts:
    // replies in pieces, idle stretches, and a flood past the buffer's end.
    rig.lib.PeerSendsAt(1, 70, Bytes(8, 0x11));
    rig.lib.PeerSendsAt(1, 120, Bytes(5, 0x22));
    rig.lib.PeerSendsAt(1, 600, Bytes(3000, 0x33));
    rig.lib.PeerSendsAt(1, 2000, Bytes(cComm::kRecvBufSize, 0x44));

    EXPECT_EQ(rig.AllocationsOver(5000), 0);
    EXPECT_EQ(rig.announced, 3);
    EXPECT_EQ(rig.comm.DataLen(), static_cast<std::int32_t>(cComm::kRecvBufSize));
}

TEST(cCommPollAllocation, WaitingOnTheLibraryAllocatesNothingEither) {
    PollRig rig(true);
    ASSERT_EQ(rig.opened, 0);
    // One reply in two pieces first, so that the hand-driven timers have
    // had their room for both at once.
    rig.lib.PeerSendsAt(1, 70, Bytes(8, 0x11));
    rig.lib.PeerSendsAt(1, 120, Bytes(5, 0x22));
    rig.vt.Advance(500);
    ASSERT_EQ(rig.announced, 1);
    rig.comm.GetData();
    // Wakes off and on the polls' grid, pieces, a flood past the buffer.
    rig.lib.PeerSendsAt(1, 570, Bytes(8, 0x11));
    rig.lib.PeerSendsAt(1, 620, Bytes(5, 0x22));
    rig.lib.PeerSendsAt(1, 1100, Bytes(3000, 0x33));
    rig.lib.PeerSendsAt(1, 2000, Bytes(cComm::kRecvBufSize, 0x44));

    EXPECT_EQ(rig.AllocationsOver(5000), 0);
    EXPECT_EQ(rig.announced, 4);
    EXPECT_FALSE(rig.timer.Enabled());
    EXPECT_EQ(rig.comm.DataLen(), static_cast<std::int32_t>(cComm::kRecvBufSize));
}
