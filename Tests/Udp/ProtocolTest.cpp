/*
 * Drives single Protocol instances by hand: time is whatever number a test passes to Update,
 * incoming traffic is built with Push, Ack or WireSegment, and outgoing datagrams are parsed back
 * from a Recorder. Update has to run once before Flush sends anything, so tests that call Flush
 * directly start with Update(0). TakeSegments empties the recorder, which lets a later check see
 * just what left since the previous one. On the wire, command 81 carries data, 82 acknowledges it,
 * 83 asks for the window and 84 announces it.
 */
#include <corvane/udp/Protocol.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "LogCapture.h"
#include "Recorder.h"
#include "WireSegment.h"

namespace Corvane::Udp {
namespace {

using Testing::Ack;
using Testing::Datagram;
using Testing::LogCapture;
using Testing::Push;
using Testing::Recorder;
using Testing::WireSegment;

// Each byte is seed + i * 7 modulo 256, so the pattern repeats after 256 bytes. A full fragment of
// 1176 bytes is not a multiple of that, so swapped fragments would fail a comparison with the
// original message.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

TEST(ProtocolTest, ConstructionValues) {
    Recorder recorder;
    const Protocol& p = recorder.protocol;
    EXPECT_EQ(p.receiveRto, 200);
    EXPECT_EQ(p.receiveMinRto, 100);
    EXPECT_EQ(p.maxTransferUnit, 1200u);
    // A segment header takes 24 bytes, so 1200 - 24 leaves 1176 for payload.
    EXPECT_EQ(p.maxSegmentSize, 1176u);
    EXPECT_EQ(p.sendWindowSize, 32u);
    EXPECT_EQ(p.receiveWindowSize, 128u);
    EXPECT_EQ(p.remoteWindowSize, 128u);
    EXPECT_EQ(p.interval, 100u);
    EXPECT_EQ(p.timestampFlush, 100u);
    // The buffer holds three transfer units, each with room for one more header: (1200 + 24) * 3 =
    // 3672.
    EXPECT_EQ(p.buffer.size(), 3672u);
    EXPECT_EQ(p.deadLink, 20u);
    EXPECT_EQ(p.fastLimit, 5);
    EXPECT_EQ(p.slowStartThreshold, 2u);
}

// Trimming a quiet connection gives memory back, never state: an acknowledgement waiting for
// the next flush still leaves (else the remote side resends the segment after its timeout).
TEST(ProtocolTest, TrimKeepsAcknowledgementsWaitingForTheFlush) {
    Recorder recorder;
    Protocol& p = recorder.protocol;
    // The first Update enables flushing and puts the next scheduled flush later, so the
    // acknowledgement created by Input is still pending when Trim runs.
    p.Update(0);
    ASSERT_EQ(recorder.Input(Datagram({Push(0, Bytes(3))})), 0);
    p.Trim();
    p.Flush();
    const auto segments = recorder.TakeSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].command, Protocol::CMD_ACK);
    EXPECT_EQ(segments[0].serialNumber, 0u);
    // The received message has to survive the trim as well, since it was already acknowledged and
    // the remote side would not send it again.
    EXPECT_EQ(p.PeekSize(), 3);
}

TEST(ProtocolTest, ConfigurationClampsAndRefuses) {
    LogCapture log;
    Recorder recorder;
    Protocol& p = recorder.protocol;
    // An interval of 1 is raised to 10, and a negative fast resend value leaves the current 0
    // alone. No-delay mode also lowers the minimum timeout from 100 to 30.
    p.SetNoDelay(1, 1, -1, true);
    EXPECT_EQ(p.receiveMinRto, 30);
    EXPECT_EQ(p.interval, 10u);
    EXPECT_EQ(p.fastResend, 0);
    EXPECT_TRUE(p.noCongestionWindow);
    // The upper end of the interval is 5000, and leaving no-delay mode brings the minimum timeout
    // back to 100.
    p.SetNoDelay(0, 9000, 3, false);
    EXPECT_EQ(p.receiveMinRto, 100);
    EXPECT_EQ(p.interval, 5000u);
    EXPECT_EQ(p.fastResend, 3);

    // A send window of 0 keeps the present value, which lets a caller change just the receive
    // window. A receive window of 16 still ends up as 128.
    p.SetWindowSize(0, 16);
    EXPECT_EQ(p.sendWindowSize, 32u);
    EXPECT_EQ(p.receiveWindowSize, 128u);
    p.SetWindowSize(64, 4096);
    EXPECT_EQ(p.sendWindowSize, 64u);
    EXPECT_EQ(p.receiveWindowSize, 4096u);

    // A refused size changes nothing: the transfer unit stays at 1200 and the error is logged
    // once.
    EXPECT_FALSE(p.SetTransferUnit(49));
    EXPECT_EQ(LogCapture::Count(log.error, "MTU must be higher than 50 and higher than SEGMENT_HEADER_BYTES"), 1);
    EXPECT_EQ(p.maxTransferUnit, 1200u);
    EXPECT_TRUE(p.SetTransferUnit(1195));
    EXPECT_EQ(p.maxSegmentSize, 1171u);
    // The buffer follows the transfer unit by the same formula as at construction: 1195 * 3 + 3 *
    // 24 = 3657.
    EXPECT_EQ(p.buffer.size(), 1195u * 3 + 72);
}

TEST(ProtocolTest, EmptyMessageIsOneSegmentAndArrivesAsZeroBytes) {
    Recorder sender, receiver;
    // A null pointer is accepted here because the length is 0 and there are no bytes to read.
    ASSERT_EQ(sender.protocol.Send(nullptr, 0, 0), 0);
    sender.protocol.Update(0);
    // With the congestion window on, the first flush has a window of 0 and opens it to 1.
    EXPECT_TRUE(sender.datagrams.empty());
    sender.protocol.Update(100);
    auto segments = sender.TakeSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].command, 81);
    EXPECT_EQ(segments[0].fragment, 0);
    EXPECT_TRUE(segments[0].payload.empty());

    ASSERT_EQ(receiver.Input(Datagram({segments[0]})), 0);
    // A waiting message of zero bytes gives 0, while an empty queue gives -1. Callers must
    // therefore test for a negative size, not for zero, to learn whether a message is there.
    EXPECT_EQ(receiver.protocol.PeekSize(), 0);
    std::uint8_t target[4];
    EXPECT_EQ(receiver.protocol.Receive(target, sizeof(target)), 0);
    EXPECT_EQ(receiver.protocol.PeekSize(), -1);
    EXPECT_EQ(receiver.protocol.Receive(target, sizeof(target)), -1);
}

// The fragment number counts down to 0 in the last piece, so the first one tells the receiver how
// many follow. For 1177 bytes the pieces hold 1176 and 1 bytes and are numbered 1 and 0.
TEST(ProtocolTest, FragmentBoundaries) {
    struct Case {
        std::size_t size;
        std::vector<std::uint8_t> fragments;
    };
    const std::size_t mss = 1176;
    const std::vector<Case> cases = {
        {1, {0}}, {mss, {0}}, {mss + 1, {1, 0}}, {2 * mss, {1, 0}}, {2 * mss + 1, {2, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Recorder sender, receiver;
        sender.protocol.SetWindowSize(256, 256);
        // With the congestion window off, all fragments leave in the first flush. Otherwise that
        // flush would send nothing.
        sender.protocol.SetNoDelay(0, 100, 0, true);
        const auto message = Bytes(c.size);
        ASSERT_EQ(sender.protocol.Send(message.data(), 0, static_cast<int>(message.size())), 0);
        sender.protocol.Update(0);
        // Segments is used instead of TakeSegments because the raw datagrams are fed to the
        // receiver further down.
        const auto segments = sender.Segments();
        ASSERT_EQ(segments.size(), c.fragments.size());
        std::size_t total = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].fragment, c.fragments[i]);
            EXPECT_LE(segments[i].payload.size(), mss);
            total += segments[i].payload.size();
        }
        EXPECT_EQ(total, c.size);
        for (const auto& datagram : sender.datagrams) {
            EXPECT_LE(datagram.size(), 1200u);
            receiver.Input(datagram);
        }
        ASSERT_EQ(receiver.protocol.PeekSize(), static_cast<int>(c.size));
        std::vector<std::uint8_t> target(c.size);
        if (c.size > 1) {
            // A target that is one byte too small is refused with -3 and the message stays queued,
            // so the next call with enough room still gets all of it.
            EXPECT_EQ(receiver.protocol.Receive(target.data(), static_cast<int>(c.size - 1)), -3);
        }
        ASSERT_EQ(receiver.protocol.Receive(target.data(), static_cast<int>(target.size())), static_cast<int>(c.size));
        EXPECT_EQ(target, message);
    }
}

TEST(ProtocolTest, SendRefusesNegativeAndOversizedMessages) {
    LogCapture log;
    Recorder sender;
    // Larger than the longest length passed below, so the accepted calls read inside the vector.
    std::vector<std::uint8_t> big(1176 * 300);
    EXPECT_EQ(sender.protocol.Send(big.data(), 0, -1), -1);
    // 128 fragments with the default receive window of 128: refused.
    EXPECT_EQ(sender.protocol.Send(big.data(), 0, 1176 * 128), -2);
    // The fragment count must stay below the receive window: 127 passes where 128 was refused, as
    // a message that fills the window could never be completed in the queue.
    EXPECT_EQ(sender.protocol.Send(big.data(), 0, 1176 * 127), 0);
    // A receive window of 4096 takes that limit out of the way, leaving the limit of 255 fragments
    // per message. One byte more, 1176 * 255 + 1 = 299881, would need a 256th.
    sender.protocol.SetWindowSize(0, 4096);
    EXPECT_EQ(sender.protocol.Send(big.data(), 0, 1176 * 255), 0);
    EXPECT_LT(sender.protocol.Send(big.data(), 0, 1176 * 255 + 1), 0);
    EXPECT_EQ(LogCapture::Count(log.error, "Send len = 299881 requires 256 fragments."), 1);
}

TEST(ProtocolTest, PeekSizeWaitsForEveryFragment) {
    Recorder receiver;
    // The first fragment carries number 2, so the message needs three segments, and only two have
    // come.
    ASSERT_EQ(receiver.Input(Datagram({Push(0, Bytes(10), 2), Push(1, Bytes(20), 1)})), 0);
    EXPECT_EQ(receiver.protocol.ReceiveQueueCount(), 2);
    EXPECT_EQ(receiver.protocol.PeekSize(), -1);
    std::uint8_t target[64];
    // Receive gives -2 for a message that is still incomplete, but -1 when nothing is queued at
    // all.
    EXPECT_EQ(receiver.protocol.Receive(target, sizeof(target)), -2);
    ASSERT_EQ(receiver.Input(Datagram({Push(2, Bytes(5), 0)})), 0);
    EXPECT_EQ(receiver.protocol.PeekSize(), 35);
    EXPECT_EQ(receiver.protocol.Receive(target, sizeof(target)), 35);
}

TEST(ProtocolTest, DuplicatesAreAcknowledgedAgainButStoredOnce) {
    Recorder receiver;
    receiver.protocol.Update(0);
    // Out of order, twice: buffered once.
    receiver.Input(Datagram({Push(1, Bytes(3))}));
    receiver.Input(Datagram({Push(1, Bytes(3))}));
    // Segment 1 waits in the buffer because segment 0 is missing. Once 0 arrives, both move to the
    // queue and the next expected number becomes 2.
    EXPECT_EQ(receiver.protocol.ReceiveBufferCount(), 1);
    // In order, then again after it was delivered to the queue.
    receiver.Input(Datagram({Push(0, Bytes(4))}));
    receiver.Input(Datagram({Push(0, Bytes(4))}));
    EXPECT_EQ(receiver.protocol.ReceiveQueueCount(), 2);
    EXPECT_EQ(receiver.protocol.ReceiveBufferCount(), 0);
    EXPECT_EQ(receiver.protocol.receiveNextSegment, 2u);

    receiver.protocol.Flush();
    int acks = 0;
    for (const auto& segment : receiver.Segments()) acks += segment.command == 82 ? 1 : 0;
    // Four arrivals give four acknowledgements, duplicates included. A duplicate may mean that the
    // earlier acknowledgement was lost, and without a new one the sender would keep resending.
    EXPECT_EQ(acks, 4);
}

TEST(ProtocolTest, WindowEdges) {
    Recorder receiver;
    receiver.protocol.Update(0);
    // At receiveNextSegment + receiveWindowSize: neither acknowledged nor stored.
    receiver.Input(Datagram({Push(128, Bytes(3))}));
    receiver.protocol.Flush();
    EXPECT_TRUE(receiver.TakeSegments().empty());
    EXPECT_EQ(receiver.protocol.GetBufferQueueCount(), 0);
    // Last slot of the window: stored and acknowledged.
    receiver.Input(Datagram({Push(127, Bytes(3))}));
    receiver.protocol.Flush();
    auto segments = receiver.TakeSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].command, 82);
    EXPECT_EQ(segments[0].serialNumber, 127u);
    EXPECT_EQ(receiver.protocol.ReceiveBufferCount(), 1);
}

TEST(ProtocolTest, MalformedDatagrams) {
    Recorder receiver;
    const auto valid = Datagram({Push(0, Bytes(8))});
    // One byte short of the 24-byte header.
    std::vector<std::uint8_t> shortDatagram(valid.begin(), valid.begin() + 23);
    EXPECT_EQ(receiver.Input(shortDatagram), -1);
    EXPECT_EQ(receiver.protocol.GetBufferQueueCount(), 0);
    EXPECT_EQ(receiver.protocol.Input(nullptr, 0, 100), -1);

    WireSegment foreign = Push(0, Bytes(2));
    // The recorder's protocol is built with conversation 0, so a segment of conversation 7 is
    // refused before its payload is used.
    foreign.conversation = 7;
    EXPECT_EQ(receiver.Input(Datagram({foreign})), -1);

    std::vector<std::uint8_t> truncated = valid;
    // The header still announces 8 payload bytes but 7 follow, which gives -2 and stores nothing.
    truncated.pop_back();
    EXPECT_EQ(receiver.Input(truncated), -2);
    EXPECT_EQ(receiver.protocol.GetBufferQueueCount(), 0);

    WireSegment unknown = Push(1, Bytes(2));
    unknown.command = 99;
    // Segments are applied one after another, so an error in the second does not undo the first. A
    // negative result does not mean that the datagram had no effect.
    EXPECT_EQ(receiver.Input(Datagram({Push(0, Bytes(8)), unknown})), -3);
    EXPECT_EQ(receiver.protocol.PeekSize(), 8);  // the first segment was applied

    // Fewer than 24 trailing bytes are ignored.
    std::vector<std::uint8_t> trailing = Datagram({Push(1, Bytes(2))});
    trailing.resize(trailing.size() + 23, 0xEE);
    EXPECT_EQ(receiver.Input(trailing), 0);
    EXPECT_EQ(receiver.protocol.ReceiveQueueCount(), 2);
}

// Sends four one-segment messages at time 0 and returns the recorder.
void SendFour(Recorder& sender) {
    // Fast resend is set to two skips, and the congestion window is off so that the four segments,
    // numbered 0 to 3, leave in one flush.
    sender.protocol.SetNoDelay(1, 10, 2, true);
    for (int i = 0; i < 4; ++i) {
        const auto message = Bytes(10, static_cast<std::uint8_t>(i));
        ASSERT_EQ(sender.protocol.Send(message.data(), 0, 10), 0);
    }
    sender.protocol.Update(0);
    // Taking the segments here leaves the recorder empty, so what the tests see afterwards are
    // resends. A failed ASSERT returns from this helper only, not from the calling test.
    ASSERT_EQ(sender.TakeSegments().size(), 4u);
}

// Keeps the order on the wire and skips other commands, so acknowledgements and window segments do
// not disturb the comparison.
std::vector<std::uint32_t> PushedSerials(const std::vector<WireSegment>& segments) {
    std::vector<std::uint32_t> serials;
    for (const auto& segment : segments) {
        if (segment.command == 81) serials.push_back(segment.serialNumber);
    }
    return serials;
}

TEST(ProtocolTest, FastResendAfterTwoSkippingAcknowledgements) {
    Recorder sender;
    SendFour(sender);
    sender.Input(Datagram({Ack(1)}));
    sender.protocol.Update(10);
    EXPECT_TRUE(PushedSerials(sender.TakeSegments()).empty());  // one skip is not enough
    // Acknowledging 2 while 0 is still missing is the second skip of segment 0, which reaches the
    // limit of two. Segment 3 is also open but lies after 2, so it is not counted as skipped.
    sender.Input(Datagram({Ack(2)}));
    sender.protocol.Update(20);
    EXPECT_EQ(PushedSerials(sender.TakeSegments()), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(sender.protocol.fastResentSegments, 1u);
    // The counter includes the first transmission, so one resend makes it 2.
    EXPECT_EQ(sender.protocol.FindSent(0)->retransmitCount, 2u);
}

TEST(ProtocolTest, FastLimitLeavesFurtherResendsToTheTimeout) {
    Recorder sender;
    SendFour(sender);
    sender.protocol.fastLimit = 1;
    sender.Input(Datagram({Ack(1)}));
    sender.Input(Datagram({Ack(2)}));
    sender.protocol.Update(10);
    EXPECT_EQ(PushedSerials(sender.TakeSegments()), (std::vector<std::uint32_t>{0}));
    // Transmitted twice now, more than fastLimit: skips no longer resend it.
    sender.Input(Datagram({Ack(3)}));
    sender.Input(Datagram({Ack(3)}));
    sender.protocol.Update(20);
    EXPECT_TRUE(PushedSerials(sender.TakeSegments()).empty());
    const std::uint32_t due = sender.protocol.FindSent(0)->resendTimestamp;
    // Stepping by the flush interval up to the due time shows that no flush before it sends the
    // segment again.
    for (std::uint32_t t = 30; t < due; t += 10) sender.protocol.Update(t);
    EXPECT_TRUE(PushedSerials(sender.TakeSegments()).empty());
    sender.protocol.Update(due + 10);
    EXPECT_EQ(PushedSerials(sender.TakeSegments()), (std::vector<std::uint32_t>{0}));
    // Timeout resends are counted here, apart from the fast ones.
    EXPECT_EQ(sender.protocol.lostSegments, 1u);
}

TEST(ProtocolTest, AcknowledgementsFreeTheSendWindowAndSampleRoundTrip) {
    Recorder sender;
    SendFour(sender);
    sender.protocol.Update(40);
    // Both acknowledgements echo the send time 0 and arrive at 40, so each sample is 40 - 0 = 40
    // and the smoothed value is 40 too. Segments 1 and 3 stay in the send buffer, and 1 is now the
    // oldest open one.
    sender.Input(Datagram({Ack(0, 0), Ack(2, 0)}));
    EXPECT_EQ(sender.protocol.SendBufferCount(), 2);
    EXPECT_EQ(sender.protocol.unAcknowledge, 1u);
    EXPECT_EQ(sender.protocol.roundTripTimeSmooth, 40);
    // Cumulative acknowledgement through the una field of any segment.
    WireSegment probe;
    probe.command = 84;
    // The field names the next segment the remote side expects, so 4 confirms everything from 0 to
    // 3.
    probe.unAcknowledge = 4;
    sender.Input(Datagram({probe}));
    EXPECT_EQ(sender.protocol.SendBufferCount(), 0);
    EXPECT_EQ(sender.protocol.unAcknowledge, 4u);
}

TEST(ProtocolTest, WindowProbesBackOffToTheLimit) {
    Recorder sender;
    sender.protocol.SetNoDelay(1, 10, 2, true);
    sender.protocol.Update(0);
    WireSegment closed;
    closed.command = 84;
    closed.window = 0;
    sender.Input(Datagram({closed}));
    std::vector<std::uint64_t> probes;
    std::vector<std::uint32_t> waits;
    // The ninth probe leaves at about 465 seconds, so 600 seconds of simulated time are enough to
    // see the wait reach its limit.
    for (std::uint64_t t = 10; t <= 600000; t += 10) {
        sender.protocol.Update(t);
        for (const auto& segment : sender.TakeSegments()) {
            if (segment.command == 83) {
                probes.push_back(t);
                // Read after the probe has left, so this is already the wait before the next one.
                // That is why the gap between probes i - 1 and i is compared with waits[i - 1].
                waits.push_back(sender.protocol.probeWaitTime);
            }
        }
    }
    ASSERT_GE(probes.size(), 9u);
    EXPECT_EQ(probes[0], 7010u);  // 7000 ms after the closed window was first seen at 10
    // Each wait grows by half, rounded down: 7000 + 3500 = 10500, and 23625 + 11812 = 35437. After
    // 119598 the next step would be 179397, which is cut to 120000.
    const std::vector<std::uint32_t> expected = {10500, 15750, 23625, 35437, 53155, 79732, 119598, 120000, 120000};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(waits[i], expected[i]) << i;
        if (i > 0) {
            // The next probe leaves at the first flush after the wait.
            EXPECT_GE(probes[i] - probes[i - 1], waits[i - 1]);
            EXPECT_LT(probes[i] - probes[i - 1], waits[i - 1] + 10u);
        }
    }
}

TEST(ProtocolTest, ProbeIsAnsweredWithWindowAnnouncement) {
    Recorder receiver;
    receiver.protocol.Update(0);
    WireSegment ask;
    ask.command = 83;
    receiver.Input(Datagram({ask}));
    receiver.protocol.Flush();
    const auto segments = receiver.TakeSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].command, 84);
    EXPECT_EQ(segments[0].window, 128);
}

TEST(ProtocolTest, ProbeSegmentsFollowTheLastAcknowledgementOnTheWire) {
    Recorder receiver;
    receiver.protocol.Update(0);
    // Segment 3 arrives ahead of 0, so it is buffered and acknowledged but not queued. The
    // acknowledgement returns its number and its timestamp 77.
    WireSegment push = Push(3, Bytes(2));
    push.timestamp = 77;
    WireSegment ask;
    ask.command = 83;
    receiver.Input(Datagram({push, ask}));
    receiver.protocol.Flush();
    ASSERT_EQ(receiver.datagrams.size(), 1u);
    const auto& bytes = receiver.datagrams[0];
    // Two headers of 24 bytes without payload, packed into one datagram. The command byte sits at
    // offset 4, behind the conversation.
    ASSERT_EQ(bytes.size(), 48u);
    // The announcement is the acknowledgement's header with another command byte.
    std::vector<std::uint8_t> ack(bytes.begin(), bytes.begin() + 24);
    std::vector<std::uint8_t> tell(bytes.begin() + 24, bytes.end());
    EXPECT_EQ(ack[4], 82);
    EXPECT_EQ(tell[4], 84);
    tell[4] = 82;
    EXPECT_EQ(tell, ack);
    const auto segments = WireSegment::Parse(bytes);
    EXPECT_EQ(segments[1].serialNumber, 3u);
    EXPECT_EQ(segments[1].timestamp, 77u);
}

TEST(ProtocolTest, TimeoutBackoffKeepsResendingAfterItsTimeoutWraps) {
    struct Case {
        std::uint32_t noDelay;
        int timeouts;
    };
    // Enough timeouts for the per-segment timeout to pass 2^31 ms in the two growing back-off
    // modes (the third grows by at most 30 s per timeout).
    for (const Case c : {Case{0, 30}, Case{1, 60}}) {
        SCOPED_TRACE(c.noDelay);
        Recorder sender;
        sender.protocol.SetNoDelay(c.noDelay, 10, 0, true);
        // Far above the 61 transmissions of the longer case, so the link is not declared dead
        // during the test.
        sender.protocol.deadLink = 1000;
        const auto message = Bytes(4);
        sender.protocol.Send(message.data(), 0, 4);
        sender.protocol.Update(0);
        ASSERT_EQ(PushedSerials(sender.TakeSegments()).size(), 1u);
        for (int i = 0; i < c.timeouts; ++i) {
            // Straight to the resend time, or a little past the flush schedule when that lies behind.
            const std::uint32_t current = sender.protocol.currentTime;
            // The signed difference stays meaningful when the 32-bit times wrap, and it turns
            // negative once the timeout has passed 2^31. In that case the step of 10001 counts as
            // a clock jump, which flushes at once.
            const std::int32_t due = Protocol::Subtract(sender.protocol.FindSent(0)->resendTimestamp, current);
            sender.protocol.Update(current + static_cast<std::uint32_t>(std::max(due, 10001)));
            ASSERT_EQ(PushedSerials(sender.TakeSegments()), (std::vector<std::uint32_t>{0})) << i;
        }
        EXPECT_EQ(sender.protocol.FindSent(0)->retransmitCount, static_cast<std::uint32_t>(c.timeouts + 1));
    }
}

TEST(ProtocolTest, ReopeningAFullReceiveWindowIsAnnounced) {
    Recorder receiver;
    receiver.protocol.Update(0);
    // Each one-byte message takes a whole slot, so 128 of them fill the queue although they hold
    // only 128 bytes.
    for (std::uint32_t sn = 0; sn < 128; ++sn) receiver.Input(Datagram({Push(sn, Bytes(1))}));
    receiver.protocol.Flush();
    auto segments = receiver.TakeSegments();
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.back().window, 0);  // queue full
    std::uint8_t target[4];
    ASSERT_EQ(receiver.protocol.Receive(target, 4), 1);
    // The acknowledgements have already left, so this flush has only the announcement to send.
    // Without it the sender would learn of the free slot only by probing.
    receiver.protocol.Flush();
    segments = receiver.TakeSegments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].command, 84);
    EXPECT_EQ(segments[0].window, 1);
}

TEST(ProtocolTest, ClockJumpsFlushAtOnceAndRestartTheSchedule) {
    Recorder sender;
    sender.protocol.SetNoDelay(1, 10, 2, true);
    const auto message = Bytes(4);
    sender.protocol.Update(0);
    sender.protocol.Send(message.data(), 0, 4);
    sender.protocol.Update(5);
    EXPECT_TRUE(sender.datagrams.empty());  // not due before 10
    sender.protocol.Update(20000);          // forward jump
    EXPECT_EQ(sender.TakeSegments().size(), 1u);
    EXPECT_EQ(sender.protocol.timestampFlush, 20010u);

    // Confirms segment 0, so the flush after the backward jump holds the new message alone and the
    // count of one proves that it was sent.
    sender.Input(Datagram({Ack(0, 20000, 1)}));
    sender.protocol.Send(message.data(), 0, 4);
    sender.protocol.Update(5000);  // backward jump of more than 10 s
    EXPECT_EQ(sender.TakeSegments().size(), 1u);
    EXPECT_EQ(sender.protocol.timestampFlush, 5010u);

    sender.protocol.Send(message.data(), 0, 4);
    // After the jump the schedule runs from the new time: 5005 is too early and 5010 is due.
    sender.protocol.Update(5005);
    EXPECT_TRUE(sender.datagrams.empty());
    sender.protocol.Update(5010);
    EXPECT_FALSE(sender.datagrams.empty());
}

TEST(ProtocolTest, NothingLeavesBeforeTheFirstUpdate) {
    Recorder sender;
    sender.protocol.SetNoDelay(0, 100, 0, true);
    const auto message = Bytes(4);
    sender.protocol.Send(message.data(), 0, 4);
    sender.protocol.Flush();
    EXPECT_TRUE(sender.datagrams.empty());
    // The first Update flushes at once, whatever time the clock starts at.
    sender.protocol.Update(123);
    EXPECT_EQ(sender.TakeSegments().size(), 1u);
}

TEST(ProtocolTest, DeadLinkAfterTwentyTransmissions) {
    Recorder sender;
    sender.protocol.SetNoDelay(1, 10, 0, true);
    const auto message = Bytes(4);
    sender.protocol.Send(message.data(), 0, 4);
    std::uint64_t t = 0;
    // The time bound ends the loop if the state never changes, so a failure shows in the check
    // below instead of hanging the test.
    while (sender.protocol.state == 0 && t < 100000000) {
        sender.protocol.Update(t);
        t += 10;
    }
    EXPECT_EQ(sender.protocol.state, -1);
    // The segment is still in the send buffer when the link dies, with exactly deadLink
    // transmissions counted.
    EXPECT_EQ(sender.protocol.FindSent(0)->retransmitCount, 20u);
}

TEST(ProtocolTest, DatagramsArePackedUpToTheTransferUnit) {
    Recorder sender;
    // The default send window of 32 would hold back 18 of the 50 messages.
    sender.protocol.SetWindowSize(128, 128);
    sender.protocol.SetNoDelay(1, 10, 2, true);
    const auto message = Bytes(100);
    for (int i = 0; i < 50; ++i) sender.protocol.Send(message.data(), 0, 100);
    sender.protocol.Update(0);
    // 124 bytes per segment, 9 per 1200-byte datagram.
    ASSERT_EQ(sender.datagrams.size(), 6u);
    // A tenth segment would make 1240 bytes, so nine fill a datagram with 1116. The last datagram
    // carries the remaining five and is left out of the check.
    for (std::size_t i = 0; i + 1 < sender.datagrams.size(); ++i) EXPECT_EQ(sender.datagrams[i].size(), 9u * 124);
}

}  // namespace
}  // namespace Corvane::Udp
