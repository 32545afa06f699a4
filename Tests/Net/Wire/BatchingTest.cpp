/*
 * Checks how messages are packed into stamped batches and read back out, with no transport
 * involved. On the sending side, messages go into a NetworkWriterPack with a time and come out as
 * batches: an 8-byte stamp, then the message bytes back to back. On the receiving side, a
 * NetworkReaderPack takes whole batches and hands out a reader placed at the next unread message,
 * along with its batch's stamp. Most cases cover one side with hand-computed sizes, and the last
 * one feeds the first side into the second.
 */
#include <gtest/gtest.h>

#include <corvane/net/wire/NetworkReaderPack.h>
#include <corvane/net/wire/NetworkWriterPack.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;

namespace {

// Giving each message its own fill value lets a test tell from a single byte which message landed
// at an offset.
std::vector<std::uint8_t> Message(std::size_t size, std::uint8_t fill) { return std::vector<std::uint8_t>(size, fill); }

// The batch must hold at least 8 bytes. Copying them out avoids reading a double through a byte
// pointer that may not be aligned for it.
double Stamp(const NetworkWriter& batch) {
    double stamp;
    std::memcpy(&stamp, batch.data(), 8);
    return stamp;
}

// Messages written in place make the same batches, stamps included, as the same messages
// enqueued: at the threshold, past it, alone when larger than it, and from an empty batcher.
TEST(NetworkWriterPack, MessagesWrittenInPlaceMakeTheBatchesOfEnqueuedOnes) {
    // With 8 bytes of stamp, a threshold of 1195 leaves 1187 for messages. So 1187 alone and 1 +
    // 1186 fill a batch exactly, 1188 is one byte too many, and 400-byte messages go two to a
    // batch, since a third would make 1208.
    const std::vector<std::vector<std::size_t>> cases = {
        {600, 580, 10}, {1187}, {1188, 1}, {2000, 5, 2000}, {1, 1186, 1}, {400, 400, 400, 400}, {0, 3}};
    for (const auto& sizes : cases) {
        NetworkWriterPack enqueued(1195), inPlace(1195);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const auto bytes = Message(sizes[i], static_cast<std::uint8_t>(i + 1));
            // Every message gets a different time, so a batch stamped from the wrong message fails
            // the byte comparison below.
            const double stamp = 1.0 + static_cast<double>(i);
            enqueued.WriteEnqueue(ArraySegment(std::span<const std::uint8_t>(bytes)), stamp);
            NetworkWriter& batch = inPlace.Open(stamp);
            batch.WriteBytesInternal(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()));
            inPlace.Close();
        }
        NetworkWriter a, b;
        for (;;) {
            a.Reset();
            b.Reset();
            const bool more = enqueued.WriteDequeue(a);
            // Both packs must run dry on the same round. This has to stop the test, because the
            // loop only ends when the enqueued side is empty.
            ASSERT_EQ(inPlace.WriteDequeue(b), more) << "case of " << sizes.size() << " from " << sizes[0];
            if (!more) break;
            EXPECT_EQ(a.ToArray(), b.ToArray()) << "case of " << sizes.size() << " from " << sizes[0];
        }
    }
}

TEST(NetworkWriterPack, PacksUpToTheThreshold) {
    NetworkWriterPack pack(1195);
    const auto a = Message(600, 1), b = Message(580, 2), c = Message(10, 3);
    pack.WriteEnqueue(ArraySegment(a), 1.5);
    pack.WriteEnqueue(ArraySegment(b), 2.5);
    pack.WriteEnqueue(ArraySegment(c), 3.5);

    NetworkWriter target;
    ASSERT_TRUE(pack.WriteDequeue(target));
    // 8 + 600 + 580 = 1188. The 10-byte message would make it 1198, past 1195, so it starts the
    // next batch.
    EXPECT_EQ(target.position, 1188);
    // A batch carries the time of its first message; the 2.5 of the second is not kept.
    EXPECT_EQ(Stamp(target), 1.5);
    EXPECT_EQ(target.data()[8], 1);
    EXPECT_EQ(target.data()[8 + 600], 2);

    target.Reset();
    ASSERT_TRUE(pack.WriteDequeue(target));
    EXPECT_EQ(target.position, 18);
    EXPECT_EQ(Stamp(target), 3.5);
    target.Reset();
    EXPECT_FALSE(pack.WriteDequeue(target));
}

TEST(NetworkWriterPack, AnOversizeMessageTravelsAlone) {
    NetworkWriterPack pack(1195);
    const auto small = Message(10, 1), big = Message(5000, 2);
    pack.WriteEnqueue(ArraySegment(small), 1);
    pack.WriteEnqueue(ArraySegment(big), 2);
    pack.WriteEnqueue(ArraySegment(small), 3);
    std::vector<int> sizes;
    NetworkWriter target;
    while (pack.WriteDequeue(target)) {
        sizes.push_back(target.position);
        target.Reset();
    }
    // The big message neither joins the small one before it nor takes in the one after it, and
    // order is kept: 8 + 10, 8 + 5000, 8 + 10.
    EXPECT_EQ(sizes, (std::vector<int>{18, 5008, 18}));
}

TEST(NetworkWriterPack, DequeueOnEmptyAndFillingPack) {
    NetworkWriterPack pack(1195);
    NetworkWriter target;
    EXPECT_FALSE(pack.WriteDequeue(target));
    const auto m = Message(4, 9);
    pack.WriteEnqueue(ArraySegment(m), 0.25);
    // A batch still below the threshold is handed out on request; it doesn't wait to fill up.
    EXPECT_TRUE(pack.WriteDequeue(target));
    EXPECT_EQ(target.position, 12);
    target.Reset();
    EXPECT_FALSE(pack.WriteDequeue(target));
}

// A batch handed to an empty target must stay intact while the pack goes on batching with
// writers from the pool, and the pool's writers must start empty.
TEST(NetworkWriterPack, DequeuedBatchStaysIntactWhileThePackRefills) {
    NetworkWriterPack pack(1195);
    const auto big = Message(5000, 7), small = Message(30, 8);
    pack.WriteEnqueue(ArraySegment(big), 4.5);
    NetworkWriter target;
    ASSERT_TRUE(pack.WriteDequeue(target));
    ASSERT_EQ(target.position, 5008);
    EXPECT_GE(target.Capacity(), 5008);
    // A copy, not a view, so later writes into the target's buffer would show up as a difference.
    const std::vector<std::uint8_t> expected(target.data(), target.data() + target.position);

    for (int i = 0; i < 8; ++i) pack.WriteEnqueue(ArraySegment(small), 5.5);
    auto spare = NetworkWriter::Pop();
    EXPECT_EQ(spare->position, 0);
    // Writing into the popped writer would damage the target's bytes if the two shared a buffer.
    spare->WriteBytesInternal(small.data(), 0, static_cast<std::int32_t>(small.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(target.data(), target.data() + target.position), expected);
    EXPECT_EQ(Stamp(target), 4.5);

    NetworkWriter next;
    ASSERT_TRUE(pack.WriteDequeue(next));
    EXPECT_EQ(next.position, 8 + 8 * 30);
    EXPECT_EQ(Stamp(next), 5.5);
    // First byte of the eighth 30-byte message; the expected 8 is the fill value, not the
    // message's index.
    EXPECT_EQ(next.data()[8 + 7 * 30], 8);
}

TEST(NetworkWriterPack, NonEmptyTargetLogsAndAppends) {
    NetTest::LogRecorder log;
    NetworkWriterPack pack(1195);
    const auto m = Message(4, 9);
    pack.WriteEnqueue(ArraySegment(m), 0);
    NetworkWriter target;
    target.WriteByte(0xEE);
    EXPECT_TRUE(pack.WriteDequeue(target));
    // The byte already there stays in front: 1 + 8 + 4 = 13.
    EXPECT_EQ(target.position, 13);
    EXPECT_EQ(target.data()[0], 0xEE);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "拷贝需要一个空的写入器！!");
}

// Builds a batch by hand, so the reader tests don't depend on the writer pack.
std::vector<std::uint8_t> Batch(double stamp, const std::vector<std::uint8_t>& body) {
    NetworkWriter writer;
    writer.WriteDouble(stamp);
    writer.WriteBytesInternal(body.data(), 0, static_cast<std::int32_t>(body.size()));
    return writer.ToArray();
}

TEST(NetworkReaderPack, RefusesShortPacketsAndReleasesAnEmptyBatch) {
    NetworkReaderPack pack;
    // One byte short of a stamp.
    const std::vector<std::uint8_t> seven(7, 0);
    EXPECT_FALSE(pack.ReadEnqueue(ArraySegment(seven)));
    EXPECT_EQ(pack.Count(), 0u);

    const auto headerOnly = Batch(9.0, {});
    EXPECT_TRUE(pack.ReadEnqueue(ArraySegment(headerOnly)));
    EXPECT_EQ(pack.Count(), 1u);
    NetworkReader* reader = nullptr;
    double remoteTime = -1;
    EXPECT_FALSE(pack.ReadDequeue(reader, remoteTime));
    // The -1 set above shows that a failed dequeue overwrites the time with 0.
    EXPECT_EQ(remoteTime, 0);
    EXPECT_EQ(pack.Count(), 0u);
    EXPECT_FALSE(pack.ReadDequeue(reader, remoteTime));
}

TEST(NetworkReaderPack, DeliversBatchesInOrderWithTheirTimestamps) {
    NetworkReaderPack pack;
    auto first = Batch(1.0, {0xA1, 0xA2});
    const auto second = Batch(2.0, {0xB1});
    EXPECT_TRUE(pack.ReadEnqueue(ArraySegment(first)));
    EXPECT_TRUE(pack.ReadEnqueue(ArraySegment(second)));
    std::fill(first.begin(), first.end(), 0);  // the pack keeps its own copy

    NetworkReader* reader = nullptr;
    double remoteTime = 0;
    std::vector<std::pair<double, int>> seen;
    while (pack.ReadDequeue(reader, remoteTime)) seen.emplace_back(remoteTime, reader->ReadByte());
    EXPECT_EQ(seen, (std::vector<std::pair<double, int>>{{1.0, 0xA1}, {1.0, 0xA2}, {2.0, 0xB1}}));
    EXPECT_EQ(pack.Count(), 0u);
    EXPECT_EQ(remoteTime, 0);
}

// Messages carry no length here: the consumer's own reads decide where the next one starts.
TEST(NetworkReaderPack, ReadingPausesAndResumesAtTheSameMessage) {
    NetworkReaderPack pack;
    const auto first = Batch(1.0, {1, 2});
    pack.ReadEnqueue(ArraySegment(first));
    NetworkReader* reader = nullptr;
    double remoteTime = 0;
    ASSERT_TRUE(pack.ReadDequeue(reader, remoteTime));
    EXPECT_EQ(reader->ReadByte(), 1);
    // The consumer stops here; a new packet arrives before it resumes.
    const auto second = Batch(2.0, {3});
    pack.ReadEnqueue(ArraySegment(second));
    ASSERT_TRUE(pack.ReadDequeue(reader, remoteTime));
    // The newly queued batch must not change the stamp of the one still being read.
    EXPECT_EQ(remoteTime, 1.0);
    EXPECT_EQ(reader->ReadByte(), 2);
    ASSERT_TRUE(pack.ReadDequeue(reader, remoteTime));
    EXPECT_EQ(remoteTime, 2.0);
    EXPECT_EQ(reader->ReadByte(), 3);
    EXPECT_FALSE(pack.ReadDequeue(reader, remoteTime));
}

TEST(Batching, WriterPackOutputFeedsTheReaderPack) {
    NetTest::Boot();
    NetworkWriterPack send(100);
    for (std::uint8_t i = 0; i < 30; ++i) {
        auto message = NetworkWriter::Pop();
        message->WriteUShort(i);
        message->WriteUInt(i * 1000u);
        send.WriteEnqueue(message->ToArraySegment(), i);
    }
    NetworkReaderPack receive;
    NetworkWriter target;
    int batches = 0;
    while (send.WriteDequeue(target)) {
        EXPECT_LE(target.position, 100);
        // The target can be reset right after this because the reader pack holds its own copy.
        EXPECT_TRUE(receive.ReadEnqueue(target.ToArraySegment()));
        target.Reset();
        ++batches;
    }
    EXPECT_EQ(batches, 2);  // 15 six-byte messages fit behind the 8-byte header of 100
    NetworkReader* reader = nullptr;
    double remoteTime = 0;
    int expected = 0;
    while (receive.ReadDequeue(reader, remoteTime)) {
        EXPECT_EQ(reader->ReadUShort(), expected);
        EXPECT_EQ(reader->ReadUInt(), expected * 1000u);
        // Integer division picks the batch: message 17 gives 17 / 15 = 1, so 15.0, the time of
        // that batch's first message.
        EXPECT_EQ(remoteTime, (expected / 15) * 15.0);
        ++expected;
    }
    EXPECT_EQ(expected, 30);
}

}  // namespace
