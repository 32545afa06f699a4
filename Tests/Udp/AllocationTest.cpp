// Counts heap allocations around the hot paths: once a connection has warmed up, sending,
// receiving and flushing reuse pooled segments and buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "LogCapture.h"
#include <corvane/udp/Peer.h>

// The replacement pair below is malloc/free on purpose; GCC cannot see that and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The non-throwing form (used by std::stable_sort among others) must come from the same heap as
// the plain one, since both are released through the operator delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace Corvane::Udp {
namespace {

class AllocationTest : public ::testing::TestWithParam<int> {};

// 0: default timing, 1: low-latency mode (a flush at the end of every step), 2: that and the
// redundancy mode.
INSTANTIATE_TEST_SUITE_P(Modes, AllocationTest, ::testing::Values(0, 1, 2));

TEST_P(AllocationTest, SteadyStateTrafficDoesNotAllocate) {
    // Captured log lines would allocate too: a log line on the hot path fails the test.
    Testing::LogCapture log;
    std::uint64_t now = 0;
    // Only the peers are measured: datagrams are handed over through preallocated buffers.
    std::vector<std::vector<std::uint8_t>> inboxA, inboxB;
    std::size_t countA = 0, countB = 0;
    inboxA.resize(4096, std::vector<std::uint8_t>(1200));
    inboxB.resize(4096, std::vector<std::uint8_t>(1200));
    std::vector<std::size_t> sizeA(4096), sizeB(4096);
    int received = 0;
    auto clock = [&now] { return now; };
    Setting setting;
    setting.lowLatency = GetParam() >= 1;
    setting.redundant = GetParam() >= 2;
    Peer a(
        setting, 0, [] {}, [] {},
        [&](ByteSegment d) {
            std::copy(d.begin(), d.end(), inboxB[countB].begin());
            sizeB[countB++] = d.size();
        },
        [&](ByteSegment, Channel) { ++received; }, clock);
    Peer b(
        setting, 77, [&b] { b.Handshake(); }, [] {},
        [&](ByteSegment d) {
            std::copy(d.begin(), d.end(), inboxA[countA].begin());
            sizeA[countA++] = d.size();
        },
        [&](ByteSegment, Channel) { ++received; }, clock);
    std::vector<std::uint8_t> message(3000, 7);
    std::vector<std::uint8_t> small(100, 9);
    auto frame = [&] {
        now += 10;
        for (std::size_t i = 0; i < countB; ++i) b.Input(ByteSegment(inboxB[i].data(), sizeB[i]));
        countB = 0;
        for (std::size_t i = 0; i < countA; ++i) a.Input(ByteSegment(inboxA[i].data(), sizeA[i]));
        countA = 0;
        a.EarlyUpdate();
        b.EarlyUpdate();
        a.Send(message, Channel::Reliable);
        a.Send(small, Channel::Unreliable);
        b.Send(small, Channel::Reliable);
        a.AfterUpdate();
        b.AfterUpdate();
    };
    a.Handshake();
    for (int i = 0; i < 300; ++i) frame();  // warm up: pools, rings and buffers reach their size
    ASSERT_EQ(a.GetState(), State::Authority);
    const int before = received;
    allocations = 0;
    counting = true;
    for (int i = 0; i < 300; ++i) frame();
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GE(received - before, 800);
}

}  // namespace
}  // namespace Corvane::Udp
