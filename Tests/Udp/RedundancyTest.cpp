// The opt-in redundancy mode: a small reliable segment still unacknowledged one flush interval
// after it left is sent once more, after everything else in the flush, and not at all while
// data waits for window space. The copies are plain duplicate segments, so a peer with the
// default settings interoperates unchanged in either direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "LossyLink.h"
#include "Recorder.h"
#include <corvane/udp/Helper.h>
#include <corvane/udp/Peer.h>
#include "WireSegment.h"

namespace Corvane::Udp {
namespace {

using Testing::LinkConfig;
using Testing::LogCapture;
using Testing::LossyLink;
using Testing::Recorder;
using Testing::WireSegment;

// Keeps the sending order and any repeats, so a test can see both that a segment was copied and
// where in the flush the copy went.
std::vector<std::uint32_t> PushSerials(const std::vector<WireSegment>& segments) {
    std::vector<std::uint32_t> serials;
    for (const auto& segment : segments) {
        if (segment.command == Protocol::CMD_PUSH) serials.push_back(segment.serialNumber);
    }
    return serials;
}

// No-delay, 10 ms flushes, the given send window, copies of segments up to 101 bytes.
void Redundant(Protocol& p, std::uint32_t sendWindow) {
    p.SetNoDelay(1, 10, 2, true);
    p.SetWindowSize(sendWindow, 128);
    p.SetRedundancy(true, 101, 0);
}

TEST(RedundancyTest, SmallSegmentsAreCopiedOnceAFlushLaterAndNotWhileDataWaits) {
    Recorder r;
    Protocol& p = r.protocol;
    Redundant(p, 4);
    // 101 bytes is exactly the size limit set in Redundant and 102 is one past it, so the pair
    // pins the limit as inclusive.
    const std::vector<std::uint8_t> small(101, 1), large(102, 2);
    p.Send(small.data(), 0, 101);
    p.Send(large.data(), 0, 102);
    p.Update(0);
    EXPECT_EQ(PushSerials(r.TakeSegments()), (std::vector<std::uint32_t>{0, 1}));
    p.Update(10);  // one interval later: the small one again, the large one is never copied
    EXPECT_EQ(PushSerials(r.TakeSegments()), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(p.redundantSent, 1u);
    // Nothing is ever acknowledged here, yet serial 0 stays quiet: its single copy is used up.
    p.Update(20);
    EXPECT_TRUE(PushSerials(r.TakeSegments()).empty());

    // More than the window takes: the first transmissions go out, no copies while data waits.
    for (int i = 0; i < 6; ++i) p.Send(small.data(), 0, 101);
    // Serials 0 and 1 are still unacknowledged and hold two of the four window slots, so of the
    // six new messages only 2 and 3 can leave and 4 to 7 wait.
    p.Update(30);
    EXPECT_EQ(PushSerials(r.TakeSegments()), (std::vector<std::uint32_t>{2, 3}));
    // Serials 2 and 3 are now one interval old and small enough to copy, but the four waiting
    // messages hold the copies back, so the counter stays at 1.
    p.Update(40);
    EXPECT_TRUE(PushSerials(r.TakeSegments()).empty());
    EXPECT_EQ(p.redundantSent, 1u);
}

TEST(RedundancyTest, TwoCopiesGoOneDelayApart) {
    Recorder r;
    Protocol& p = r.protocol;
    Redundant(p, 32);
    // Replaces the setting made by Redundant; the fourth argument raises the number of copies from
    // one to two.
    p.SetRedundancy(true, 101, 0, 2);
    const std::vector<std::uint8_t> small(50, 1);
    p.Send(small.data(), 0, 50);
    // One push each at 0 (the first transmission), 10 and 20 (the copies), then none at 30. Taking
    // the segments every turn keeps the flushes apart.
    for (std::uint32_t t = 0; t <= 30; t += 10) {
        p.Update(t);
        EXPECT_EQ(PushSerials(r.TakeSegments()).size(), t <= 20 ? 1u : 0u) << t;
    }
    EXPECT_EQ(p.redundantSent, 2u);
}

TEST(RedundancyTest, ACopyGoesAfterTheFirstTransmissionsOfItsFlush) {
    Recorder r;
    Protocol& p = r.protocol;
    Redundant(p, 32);
    const std::vector<std::uint8_t> small(50, 1);
    p.Send(small.data(), 0, 50);
    p.Update(0);
    // Drops the first transmission of serial 0, so the check below sees the second flush alone.
    r.TakeSegments();
    p.Send(small.data(), 0, 50);
    p.Update(10);
    // Serial 0 is older but comes last, because here it is the copy and serial 1 is new.
    EXPECT_EQ(PushSerials(r.TakeSegments()), (std::vector<std::uint32_t>{1, 0}));
}

TEST(RedundancyTest, OffByDefaultAndValidated) {
    const Setting defaults;
    EXPECT_FALSE(defaults.redundant);
    Recorder r;
    r.protocol.SetNoDelay(1, 10, 2, true);
    const std::vector<std::uint8_t> small(10, 1);
    r.protocol.Send(small.data(), 0, 10);
    for (std::uint32_t t = 0; t <= 100; t += 10) r.protocol.Update(t);
    EXPECT_EQ(PushSerials(r.TakeSegments()).size(), 1u);  // a first timeout resend only after the RTO
    EXPECT_EQ(r.protocol.redundantSent, 0u);
    // Has to exist before Validated runs, since the error line is counted from it.
    LogCapture log;
    Setting bad;
    bad.redundantSizeLimit = 0;
    EXPECT_EQ(bad.Validated().redundantSizeLimit, defaults.redundantSizeLimit);
    EXPECT_EQ(log.error.size(), 1u);
}

TEST(RedundancyTest, OneLaterAcknowledgementResendsACopiedSegmentWhoseCopyIsLostToo) {
    // Segment 0 leaves at 0 and its copy at 10; segment 1 leaves at `secondAt` (copied or not).
    // An acknowledgement of 1 that reports 0 still missing (una 0) arrives at 40. Whether 0 goes
    // again at the next flush, long before its time-out, depends on what that acknowledgement
    // proves.
    struct Case {
        const char* name;
        bool redundant;
        std::uint32_t secondAt;    // when segment 1 first left
        std::uint32_t ackedStamp;  // the acknowledged transmission's send time, echoed by the ack
        bool resent;
    };
    const Case cases[] = {
        {"sent after the copy: both lost", true, 20, 20, true},
        {"copy of the later segment, sent after our copy", true, 5, 15, true},
        {"sent before our copy: the copy may still arrive", true, 5, 5, false},
        {"sent with our copy, same flush", true, 10, 10, false},
        {"redundancy off: one acknowledgement is not enough", false, 20, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        Protocol& p = r.protocol;
        Redundant(p, 32);
        p.SetRedundancy(c.redundant, 101, 0);
        const std::vector<std::uint8_t> small(20, 1);
        p.Send(small.data(), 0, 20);
        for (std::uint32_t t = 0; t <= 30; ++t) {
            if (t == c.secondAt) p.Send(small.data(), 0, 20);
            p.Update(t);
        }
        r.TakeSegments();
        p.Update(40);
        r.TakeSegments();
        const std::uint64_t fastBefore = p.fastResentSegments;
        ASSERT_EQ(r.Input(Testing::Datagram({Testing::Ack(1, c.ackedStamp, 0)})), 0);
        p.Update(41);  // not a flush time: in the interval mode the resend waits for the flush at 50
        p.Update(50);
        const auto serials = PushSerials(r.TakeSegments());
        EXPECT_EQ(std::count(serials.begin(), serials.end(), 0u), c.resent ? 1 : 0);
        EXPECT_EQ(p.fastResentSegments - fastBefore, c.resent ? 1u : 0u);
        EXPECT_EQ(p.lostSegments, 0u);  // nothing waited for its time-out
    }
}

TEST(RedundancyTest, DoubleLossIsRecoveredWithoutTheTimeOut) {
    // The original and the copy of one message are dropped; the next message's acknowledgement
    // brings it back after one more round trip instead of the retransmission time-out.
    Setting setting;
    setting.redundant = true;
    setting.lowLatency = true;
    std::uint64_t now = 0;
    std::vector<std::uint64_t> deliveredAt;
    bool dropping = false;
    int dropped = 0;
    std::unique_ptr<Peer> server;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> toServer, toClient;
    auto clock = [&now] { return now; };
    Peer client(
        setting, 0, [] {}, [] {},
        [&](ByteSegment d) {
            if (dropping && d.size() > Helper::METADATA_BYTES + 24) {
                ++dropped;
                return;
            }
            toServer.emplace_back(now + 50, std::vector<std::uint8_t>(d.begin(), d.end()));
        },
        [](ByteSegment, Channel) {}, clock);
    server = std::make_unique<Peer>(
        setting, 9, [&] { server->Handshake(); }, [] {},
        [&](ByteSegment d) { toClient.emplace_back(now + 50, std::vector<std::uint8_t>(d.begin(), d.end())); },
        [&](ByteSegment, Channel) { deliveredAt.push_back(now); }, clock);
    auto deliver = [&](auto& queue, Peer& to) {
        while (!queue.empty() && queue.front().first <= now) {
            to.Input(queue.front().second);
            queue.erase(queue.begin());
        }
    };
    auto frame = [&] {
        ++now;
        deliver(toServer, *server);
        deliver(toClient, client);
        server->EarlyUpdate();
        client.EarlyUpdate();
        server->AfterUpdate();
        client.AfterUpdate();
    };
    client.Handshake();
    for (int i = 0; i < 1500; ++i) frame();  // connected, round-trip time learnt, first pings done
    ASSERT_EQ(client.GetState(), State::Authority);
    const std::vector<std::uint8_t> message(30, 5);
    const std::uint64_t sentAt = now;
    dropping = true;  // the message and its copy (one flush later) are lost
    client.Send(message, Channel::Reliable);
    frame();
    for (int i = 0; i < 12; ++i) frame();
    dropping = false;
    EXPECT_EQ(dropped, 2);
    client.Send(message, Channel::Reliable);  // the later message whose acknowledgement tells
    for (int i = 0; i < 400 && deliveredAt.size() < 2; ++i) frame();
    ASSERT_EQ(deliveredAt.size(), 2u);
    const Protocol& protocol = client.GetProtocol();
    EXPECT_EQ(protocol.lostSegments, 0u);
    EXPECT_EQ(protocol.fastResentSegments, 1u);
    // Sent at +13, acknowledged back at +113, resent then and delivered at +163: well before a
    // time-out resend (at +1 round trip + margin) would have arrived.
    EXPECT_LE(deliveredAt[0] - sentAt, 13u + 100u + 50u + 2u);
}

// A redundant peer against a default peer, both directions of traffic, over a lossy link.
struct Mixed {
    // Simulated milliseconds, shared by both peers and both links and moved only by Frame, so the
    // test doesn't depend on real time.
    std::uint64_t now = 0;
    LossyLink toServer, toClient;
    std::unique_ptr<Peer> client, server;
    std::vector<std::vector<std::uint8_t>> atClient, atServer;

    // The callbacks and the clock capture this, so the object must not move. The server answers
    // from its own connect callback, and the client's handshake starts last, once both peers
    // exist.
    Mixed(const Setting& clientSetting, const Setting& serverSetting, double loss)
        : toServer(LinkConfig{loss, 0.05, 20, 5, 11}), toClient(LinkConfig{loss, 0.05, 20, 5, 12}) {
        auto clock = [this] { return now; };
        client = std::make_unique<Peer>(
            clientSetting, 0, [] {}, [] {}, [this](ByteSegment d) { toServer.Send(d.data(), d.size(), now); },
            [this](ByteSegment m, Channel) { atClient.emplace_back(m.begin(), m.end()); }, clock);
        server = std::make_unique<Peer>(
            serverSetting, 99, [this] { server->Handshake(); }, [] {},
            [this](ByteSegment d) { toClient.Send(d.data(), d.size(), now); },
            [this](ByteSegment m, Channel) { atServer.emplace_back(m.begin(), m.end()); }, clock);
        client->Handshake();
    }
    // Time moves first, then arrived datagrams go in, then both peers update. What AfterUpdate
    // sends is therefore delivered in a later frame at the earliest.
    void Frame() {
        now += 10;
        toServer.Deliver(now, [this](const std::uint8_t* d, std::size_t n) { server->Input(ByteSegment(d, n)); });
        toClient.Deliver(now, [this](const std::uint8_t* d, std::size_t n) { client->Input(ByteSegment(d, n)); });
        server->EarlyUpdate();
        client->EarlyUpdate();
        server->AfterUpdate();
        client->AfterUpdate();
    }
};

// The content depends on the index and wraps at 256: message 20 starts with 260 - 256 = 4.
// Neighbours start 13 apart, so a swapped or repeated message fails the comparison by position.
std::vector<std::uint8_t> Message(int index, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(index * 13 + i);
    return bytes;
}

TEST(RedundancyTest, InteroperatesWithADefaultPeerInBothDirections) {
    Setting redundant;
    redundant.redundant = true;
    const Setting plain;
    for (const bool clientRedundant : {true, false}) {
        SCOPED_TRACE(clientRedundant ? "redundant client, default server" : "default client, redundant server");
        LogCapture log;
        Mixed pair(clientRedundant ? redundant : plain, clientRedundant ? plain : redundant, 0.10);
        // Allows up to 300 frames, 3 simulated seconds, for a handshake that the link may lose.
        for (int i = 0;
             i < 300 && !(pair.client->GetState() == State::Authority && pair.server->GetState() == State::Authority);
             ++i) {
            pair.Frame();
        }
        ASSERT_EQ(pair.client->GetState(), State::Authority);
        constexpr int total = 400;
        for (int i = 0; i < total; ++i) {
            // Small messages (copied) and a few large ones (not), both ways.
            const std::size_t size = i % 10 == 0 ? 3000 : 100;
            pair.client->Send(Message(i, size), Channel::Reliable);
            // The offset of 7 gives the two directions different content in the same round, so a
            // mix-up between them would show.
            pair.server->Send(Message(i + 7, size), Channel::Reliable);
            pair.Frame();
            pair.Frame();
            pair.Frame();
        }
        // Gives late resends up to 10 more simulated seconds, and stops as soon as both sides have
        // everything.
        for (int i = 0; i < 1000 && (pair.atServer.size() < total || pair.atClient.size() < total); ++i) pair.Frame();
        // The exact count also catches a copy that was delivered as a second message.
        ASSERT_EQ(pair.atServer.size(), static_cast<std::size_t>(total));
        ASSERT_EQ(pair.atClient.size(), static_cast<std::size_t>(total));
        for (int i = 0; i < total; ++i) {
            const std::size_t size = i % 10 == 0 ? 3000 : 100;
            EXPECT_EQ(pair.atServer[static_cast<std::size_t>(i)], Message(i, size));
            EXPECT_EQ(pair.atClient[static_cast<std::size_t>(i)], Message(i + 7, size));
        }
        const Protocol& on = (clientRedundant ? pair.client : pair.server)->GetProtocol();
        const Protocol& off = (clientRedundant ? pair.server : pair.client)->GetProtocol();
        // Of the 400 messages 40 are large, which leaves 360 small ones to copy; 300 leaves room
        // for those acknowledged early or held back by waiting data.
        EXPECT_GT(on.redundantSent, 300u);
        EXPECT_GT(on.redundantNeeded, 5u);
        EXPECT_LT(on.redundantNeeded, on.redundantSent);
        EXPECT_EQ(off.redundantSent, 0u);
        EXPECT_EQ(pair.client->GetState(), State::Authority);
        EXPECT_EQ(pair.server->GetState(), State::Authority);
        EXPECT_TRUE(log.error.empty());
    }
}

}  // namespace
}  // namespace Corvane::Udp
