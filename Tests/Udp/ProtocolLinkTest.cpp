#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LossyLink.h"
#include <corvane/udp/Protocol.h>

namespace Corvane::Udp {
namespace {

using Testing::LossyLink;

// Two protocols joined by a lossy link in both directions, driven by a fake clock.
struct ProtocolPair {
    explicit ProtocolPair(LossyLink::Config config)
        : toB(config), toA([config] {
              auto reverse = config;
              reverse.seed = config.seed * 7919 + 1;
              return reverse;
          }()) {
        for (Protocol* p : {&a, &b}) {
            p->SetNoDelay(1, 10, 2, true);
            p->SetWindowSize(256, 256);
            p->SetTransferUnit(1195);
        }
    }

    void Step(std::uint64_t ms) {
        now += ms;
        toB.Deliver(now, [this](const std::uint8_t* data, std::size_t size) {
            ASSERT_EQ(b.Input(data, 0, static_cast<int>(size)), 0);
        });
        toA.Deliver(now, [this](const std::uint8_t* data, std::size_t size) {
            ASSERT_EQ(a.Input(data, 0, static_cast<int>(size)), 0);
        });
        a.Update(now);
        b.Update(now);
    }

    std::uint64_t now = 0;
    LossyLink toB;
    LossyLink toA;
    Protocol a{0,
               [this](const std::uint8_t* data, int length) { toB.Send(data, static_cast<std::size_t>(length), now); }};
    Protocol b{0,
               [this](const std::uint8_t* data, int length) { toA.Send(data, static_cast<std::size_t>(length), now); }};
};

// Message i has a size drawn from a seeded generator (empty, small, one segment, fragmented)
// and bytes derived from i, so the receiver can check order, size and content.
std::vector<std::uint8_t> MakeMessage(std::uint32_t index) {
    std::mt19937 random(index * 2654435761u + 17);
    static const std::size_t sizes[] = {0, 1, 13, 1170, 1171, 1172, 3000, 20000};
    const std::size_t size = sizes[random() % (sizeof(sizes) / sizeof(sizes[0]))];
    std::vector<std::uint8_t> message(size);
    for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<std::uint8_t>(index * 31 + i);
    return message;
}

// Drains every complete message of `p` and checks it against the expected sequence.
void Drain(Protocol& p, std::uint32_t& nextIndex, std::vector<std::uint8_t>& scratch) {
    while (true) {
        const int size = p.PeekSize();
        if (size < 0) return;
        scratch.resize(static_cast<std::size_t>(size));
        ASSERT_EQ(p.Receive(scratch.data(), size), size);
        const auto expected = MakeMessage(nextIndex);
        ASSERT_EQ(scratch, expected) << "message " << nextIndex;
        ++nextIndex;
    }
}

struct SoakCase {
    const char* name;
    LossyLink::Config config;
};

class ProtocolSoakTest : public ::testing::TestWithParam<SoakCase> {};

// 400 messages each way over the case's link; every one arrives once, whole and in order.
void ExchangeBothWays(ProtocolPair& pair, const LossyLink::Config& config) {
    const std::uint32_t total = 400;
    std::uint32_t sentA = 0, sentB = 0, receivedA = 0, receivedB = 0;
    std::vector<std::uint8_t> scratch;
    for (int step = 0; step < 200000 && (receivedA < total || receivedB < total); ++step) {
        // Keep a few messages queued in both directions.
        while (sentA < total && pair.a.GetBufferQueueCount() < 64) {
            const auto message = MakeMessage(sentA++);
            ASSERT_EQ(pair.a.Send(message.data(), 0, static_cast<int>(message.size())), 0);
        }
        while (sentB < total && pair.b.GetBufferQueueCount() < 64) {
            const auto message = MakeMessage(sentB++);
            ASSERT_EQ(pair.b.Send(message.data(), 0, static_cast<int>(message.size())), 0);
        }
        pair.Step(5);
        Drain(pair.b, receivedB, scratch);
        Drain(pair.a, receivedA, scratch);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(receivedB, total);
    EXPECT_EQ(receivedA, total);
    if (config.loss > 0) {
        EXPECT_GT(static_cast<double>(pair.toB.dropped), static_cast<double>(pair.toB.sent) * config.loss / 2);
        EXPECT_GT(pair.a.lostSegments + pair.a.fastResentSegments, 0u);
    }
    EXPECT_EQ(pair.a.state, 0);
    EXPECT_EQ(pair.b.state, 0);
    // Nothing is delivered twice: one more long quiet stretch yields no further messages.
    for (int i = 0; i < 200; ++i) pair.Step(10);
    EXPECT_EQ(pair.b.PeekSize(), -1);
    EXPECT_EQ(pair.a.PeekSize(), -1);
}

TEST_P(ProtocolSoakTest, EveryMessageArrivesOnceInOrderBothWays) {
    ProtocolPair pair(GetParam().config);
    ExchangeBothWays(pair, GetParam().config);
}

// The redundancy mode only adds duplicate segments: a protocol with the default settings on the
// other end takes them as any duplicate, whichever end has the mode on.
TEST_P(ProtocolSoakTest, RedundantAgainstDefaultBothWays) {
    for (const bool aRedundant : {true, false}) {
        SCOPED_TRACE(aRedundant ? "a redundant" : "b redundant");
        ProtocolPair pair(GetParam().config);
        (aRedundant ? pair.a : pair.b).SetRedundancy(true, 257, 0);
        ExchangeBothWays(pair, GetParam().config);
        EXPECT_GT((aRedundant ? pair.a : pair.b).redundantSent, 0u);
        EXPECT_EQ((aRedundant ? pair.b : pair.a).redundantSent, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ProtocolSoakTest,
                         ::testing::Values(SoakCase{"Clean", {0.0, 0.0, 5, 0, 1}},
                                           SoakCase{"Loss30ReorderDuplicate", {0.30, 0.10, 20, 40, 2}},
                                           SoakCase{"Loss30Seed3", {0.30, 0.20, 50, 100, 3}},
                                           SoakCase{"Loss10Jitter", {0.10, 0.05, 1, 200, 4}}),
                         [](const ::testing::TestParamInfo<SoakCase>& info) { return info.param.name; });

}  // namespace
}  // namespace Corvane::Udp
