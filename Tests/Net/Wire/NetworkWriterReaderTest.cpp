/*
 * Covers the byte buffers beneath the message codecs: how the writer grows and lays out values,
 * and how the reader takes them back and reports bad lengths or missing data. Writer and reader
 * have only the bytes in common; a reader works on a view passed as an ArraySegment, so the source
 * has to outlive it. A refused read throws and leaves the position where it was, whereas a type
 * without a codec only logs an error and yields a default value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <corvane/framework/UtilsKit/StreamPool.h>
#include <corvane/net/wire/Errors.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using NetTest::Bytes;
using NetTest::Hex;

namespace {

// Has neither a codec nor a FullName. The 7 tells a default-constructed result from a zeroed one.
struct Unregistered {
    int value = 7;
};

// The new capacity is the larger of twice the old one and the size required. Byte 1501 turns 1500
// into 3000, while 5000 bytes exceed that double and get exactly 5000.
TEST(NetworkWriter, GrowsToDoubleThenToExactlyRequired) {
    NetworkWriter writer;
    EXPECT_EQ(writer.Capacity(), 1500);
    std::vector<std::uint8_t> block(1500, 0xAB);
    writer.WriteBytesInternal(block.data(), 0, 1500);
    EXPECT_EQ(writer.Capacity(), 1500);
    writer.WriteByte(1);  // byte 1501
    EXPECT_EQ(writer.Capacity(), 3000);
    EXPECT_EQ(writer.data()[1499], 0xAB);  // content kept

    NetworkWriter big;
    std::vector<std::uint8_t> huge(5000, 1);
    big.WriteBytesInternal(huge.data(), 0, 5000);
    EXPECT_EQ(big.Capacity(), 5000);
}

TEST(NetworkWriter, CopyingItsOwnContentSurvivesGrowth) {
    // Appending a view of what was already written (a batch repeated, a record copied) must
    // read the bytes from where growing moved them, not from the freed buffer.
    NetworkWriter writer;
    std::vector<std::uint8_t> block(1400);
    // The pattern repeats only every 256 bytes, so a copy from the wrong offset shows: index 100
    // holds 700 mod 256 = 188, index 0 holds 0.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    writer.WriteBytesInternal(block.data(), 0, 1400);
    const ArraySegment own = writer.ToArraySegment();
    writer.WriteBytesInternal(own.array, 100, 1000);  // 2400 > 1500: grows while copying
    ASSERT_EQ(writer.position, 2400);
    EXPECT_TRUE(std::equal(block.begin() + 100, block.begin() + 1100, writer.data() + 1400));
}

TEST(NetworkWriter, ResetKeepsCapacityAndPoolKeepsLargestBuffer) {
    NetworkWriter* raw;
    {
        auto writer = NetworkWriter::Pop();
        // Kept only to compare addresses. The writer returns to the pool when its handle leaves
        // this scope.
        raw = writer.get();
        std::vector<std::uint8_t> huge(4000, 1);
        // Twice 1500 is less than 4000, so a writer that starts at 1500 ends with exactly 4000.
        writer->WriteBytesInternal(huge.data(), 0, 4000);
    }
    // The pool hands out its oldest spare first: take them all, ours is among them.
    const auto spare = Corvane::StreamPool::Streams().at(typeid(NetworkWriter))->count();
    // Holds every popped writer until the end. Dropping them inside the loop would put them back
    // into the pool while it is being emptied.
    std::vector<Pooled<NetworkWriter>> taken;
    for (std::size_t i = 0; i < spare; ++i) taken.push_back(NetworkWriter::Pop());
    const auto it = std::find_if(taken.begin(), taken.end(), [&](const auto& w) { return w.get() == raw; });
    ASSERT_NE(it, taken.end());
    // The position goes back to 0 but the grown buffer stays, so a reused writer need not allocate
    // again for a message of that size.
    EXPECT_EQ((*it)->position, 0);
    EXPECT_EQ((*it)->Capacity(), 4000);
}

// Negative numbers go out in two's complement: -2 is FE in one byte and FE FF in two. A nullable
// puts a flag byte first, and an empty one is that byte alone, with no padding for the missing
// value.
TEST(NetworkWriter, PrimitiveImagesAreLittleEndian) {
    struct Case {
        void (*write)(NetworkWriter&);
        const char* bytes;
    };
    const Case cases[] = {
        {[](NetworkWriter& w) { w.WriteByte(0xFE); }, "FE"},
        {[](NetworkWriter& w) { w.WriteSByte(-2); }, "FE"},
        {[](NetworkWriter& w) { w.WriteChar(u'\u4E2D'); }, "2D 4E"},
        {[](NetworkWriter& w) { w.WriteBool(true); }, "01"},
        {[](NetworkWriter& w) { w.WriteBool(false); }, "00"},
        {[](NetworkWriter& w) { w.WriteShort(-2); }, "FE FF"},
        {[](NetworkWriter& w) { w.WriteUShort(0x1234); }, "34 12"},
        {[](NetworkWriter& w) { w.WriteInt(-1); }, "FF FF FF FF"},
        {[](NetworkWriter& w) { w.WriteUInt(0x01020304); }, "04 03 02 01"},
        {[](NetworkWriter& w) { w.WriteLong(-2); }, "FE FF FF FF FF FF FF FF"},
        {[](NetworkWriter& w) { w.WriteULong(0x0102030405060708ull); }, "08 07 06 05 04 03 02 01"},
        {[](NetworkWriter& w) { w.WriteFloat(1.0f); }, "00 00 80 3F"},
        {[](NetworkWriter& w) { w.WriteDouble(1.0); }, "00 00 00 00 00 00 F0 3F"},
        {[](NetworkWriter& w) { w.WriteBlittableNullable(std::optional<std::int16_t>(5)); }, "01 05 00"},
        {[](NetworkWriter& w) { w.WriteBlittableNullable(std::optional<std::int16_t>()); }, "00"},
    };
    for (const auto& c : cases) {
        NetworkWriter writer;
        c.write(writer);
        EXPECT_EQ(Hex(writer), c.bytes);
    }
}

// 4 bytes of flags, 4 of the high part and 8 of the low part. The scale sits in the third flag
// byte and the sign in the top bit of the fourth, so 1.5 starts with 00 00 01 00 and -1 with 00 00
// 00 80.
TEST(NetworkWriter, DecimalImageIsFlagsThenHighThenLow) {
    struct Case {
        Decimal value;
        const char* bytes;
    };
    const Case cases[] = {
        // 1.5 = 15 / 10^1
        {Decimal::Make(0, 15, false, 1), "00 00 01 00 00 00 00 00 0F 00 00 00 00 00 00 00"},
        // -1
        {Decimal::FromInt64(-1), "00 00 00 80 00 00 00 00 01 00 00 00 00 00 00 00"},
        // 2^64 = high 1, low 0
        {Decimal::Make(1, 0, false, 0), "00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        NetworkWriter writer;
        writer.WriteDecimal(c.value);
        EXPECT_EQ(Hex(writer), c.bytes);
        NetworkReader reader(writer.ToArraySegment());
        EXPECT_EQ(reader.ReadDecimal(), c.value);
    }
}

// The buffer has room for 1500 bytes, but the results stop at the position, here 3.
TEST(NetworkWriter, ToStringAndToArrayCoverOnlyTheContent) {
    NetworkWriter writer;
    writer.WriteByte(0x0A);
    writer.WriteByte(0xFF);
    writer.WriteByte(0x01);
    EXPECT_EQ(writer.ToString(), "0A-FF-01");
    EXPECT_EQ(writer.ToArray(), Bytes("0A FF 01"));
    EXPECT_EQ(writer.ToArraySegment().count, 3);
}

// The values sit at limits or beyond the signed range: 200, 60000 and 4000000000 would come back
// negative if read as signed.
TEST(NetworkReader, ReadsBackEveryPrimitive) {
    NetworkWriter writer;
    writer.WriteByte(200);
    writer.WriteSByte(-100);
    writer.WriteChar(u'Z');
    writer.WriteBool(true);
    writer.WriteShort(-30000);
    writer.WriteUShort(60000);
    writer.WriteInt(std::numeric_limits<std::int32_t>::min());
    writer.WriteUInt(4000000000u);
    writer.WriteLong(std::numeric_limits<std::int64_t>::min());
    writer.WriteULong(std::numeric_limits<std::uint64_t>::max());
    writer.WriteFloat(-2.5f);
    writer.WriteDouble(1e300);
    NetworkReader reader(writer.ToArraySegment());
    EXPECT_EQ(reader.ReadByte(), 200);
    EXPECT_EQ(reader.ReadSByte(), -100);
    EXPECT_EQ(reader.ReadChar(), u'Z');
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_EQ(reader.ReadShort(), -30000);
    EXPECT_EQ(reader.ReadUShort(), 60000);
    EXPECT_EQ(reader.ReadInt(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(reader.ReadUInt(), 4000000000u);
    EXPECT_EQ(reader.ReadLong(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(reader.ReadULong(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(reader.ReadFloat(), -2.5f);
    EXPECT_EQ(reader.ReadDouble(), 1e300);
    EXPECT_EQ(reader.Residue(), 0);
}

// The writer sends 01 or 00, but the reader compares with zero, so 02 and FF count as true too.
TEST(NetworkReader, BoolIsTrueForAnyNonZeroByte) {
    const auto bytes = Bytes("02 00 FF");
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_FALSE(reader.ReadBool());
    EXPECT_TRUE(reader.ReadBool());
}

// After one byte 3 remain and ReadInt needs 4. The length check has to come before the position
// moves, or the bytes left could not be read afterwards.
TEST(NetworkReader, ShortReadRaisesAndLeavesPosition) {
    const auto bytes = Bytes("01 0A FF 03");
    NetworkReader reader{ArraySegment(bytes)};
    reader.ReadByte();
    try {
        reader.ReadInt();
        FAIL() << "expected EndOfStreamException";
    } catch (const EndOfStreamException& e) {
        // The text dumps the whole segment, including the 01 already read.
        EXPECT_STREQ(e.what(), "ReadBlittable<System.Int32> not enough data in buffer to read 4 bytes: 01-0A-FF-03");
    }
    EXPECT_EQ(reader.position, 1);
    EXPECT_EQ(reader.ReadByte(), 0x0A);  // still readable where it stopped
}

// Offset 2 and count 2 select 01 02. The next read throws although CC follows in memory, because
// the window is the limit and not the array.
TEST(NetworkReader, SegmentWithOffsetReadsItsOwnWindow) {
    const auto bytes = Bytes("AA BB 01 02 CC");
    NetworkReader reader(ArraySegment(bytes.data(), 2, 2));
    EXPECT_EQ(reader.Capacity(), 2);
    EXPECT_EQ(reader.ToString(), "01-02");
    EXPECT_EQ(reader.ReadUShort(), 0x0201);
    EXPECT_THROW(reader.ReadByte(), EndOfStreamException);
}

TEST(NetworkReader, ToStringIsTheWholeSegmentWhateverThePosition) {
    const auto bytes = Bytes("0A FF");
    NetworkReader reader{ArraySegment(bytes)};
    reader.ReadByte();
    EXPECT_EQ(reader.ToString(), "0A-FF");
    // A reader without a segment prints as an empty string.
    EXPECT_EQ(NetworkReader().ToString(), "");
}

// Each row trips a different check. In the second the 3 bytes are there but the target is too
// small; in the third the target has room but the data ends.
TEST(NetworkReader, BytesInternalErrors) {
    const auto bytes = Bytes("01 02 03");
    NetworkReader reader{ArraySegment(bytes)};
    std::vector<std::uint8_t> target(2);
    struct Case {
        int count;
        std::size_t targetSize;
        const char* text;
    };
    const Case cases[] = {
        {-1, 2, "ReadBytes requires count >= 0"},
        {3, 2, "Can't read 3 > 2 length."},
        {4, 8, "Can't read 4 bytes because it's the end. 01-02-03"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> buffer(c.targetSize);
        try {
            reader.ReadBytesInternal(buffer, c.count);
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // One reader serves all rows, so a refusal that moved it would spoil the next row.
        EXPECT_EQ(reader.position, 0);
    }
    // Only a negative count is an argument error; a target that is too small raises the same type
    // as missing data.
    EXPECT_THROW(reader.ReadBytesInternal(target, -1), ArgumentOutOfRangeException);
    EXPECT_THROW(reader.ReadBytesInternal(target, 3), EndOfStreamException);
    reader.ReadBytesInternal(target, 2);
    EXPECT_EQ(target, Bytes("01 02"));
}

TEST(NetworkReader, ArraySegmentInternalIsAViewAndBounded) {
    const auto bytes = Bytes("01 02 03");
    NetworkReader reader{ArraySegment(bytes)};
    const ArraySegment view = reader.ReadArraySegmentInternal(2);
    // The same address shows that nothing was copied, so the view is valid only as long as bytes
    // is.
    EXPECT_EQ(view.data(), bytes.data());
    EXPECT_EQ(view.count, 2);
    EXPECT_THROW(reader.ReadArraySegmentInternal(-1), ArgumentOutOfRangeException);
    try {
        reader.ReadArraySegmentInternal(2);
        FAIL();
    } catch (const EndOfStreamException& e) {
        EXPECT_STREQ(e.what(), "Can't read 2 bytes because it's the end. 01-02-03");
    }
    reader.ReadByte();
    // Asking for 0 bytes at the very end is valid and gives an empty view.
    const ArraySegment empty = reader.ReadArraySegmentInternal(0);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(reader.Residue(), 0);
}

// Neither position moves without a codec, and Read hands back a default-constructed value.
TEST(NetworkReader, MissingCodecsLogAndDoNothing) {
    NetTest::Boot();
    NetTest::LogRecorder log;
    NetworkWriter writer;
    writer.Write(Unregistered{});
    EXPECT_EQ(writer.position, 0);
    const auto bytes = Bytes("01 02");
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_EQ(reader.Read<Unregistered>().value, 7);
    EXPECT_EQ(reader.position, 0);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].type, Engine::LogLevel::Error);
    // rfind with position 0 tests for a prefix. The exact type name is left open, since
    // Unregistered declares no FullName.
    EXPECT_EQ(log.lines[0].message.rfind("无法获取写入器。写入器类型：", 0), 0u);
    EXPECT_NE(log.lines[0].message.find("Unregistered"), std::string::npos);
    EXPECT_EQ(log.lines[1].message.rfind("无法获取读取器。读取器类型：", 0), 0u);
    EXPECT_EQ(log.lines[1].message.back(), '.');
}

// What a peer sends can hit a missing reader once per message: one line, not one per message.
struct NeverRead {
    // The log names the type by this string, which lets the test compare the whole line.
    static constexpr const char* FullName = "Tests.NeverRead";
    std::uint8_t value = 0;
};

TEST(NetworkReader, AFloodOfMissingReadsLogsOnce) {
    NetTest::LogRecorder log;
    const auto bytes = Bytes("01");
    // A new reader on each pass means the record of having logged has to lie outside the reader.
    for (int i = 0; i < 100; ++i) {
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(reader.Read<NeverRead>().value, 0);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "无法获取读取器。读取器类型：Tests.NeverRead.");
}

// A pooled reader may have been used before, so Pop has to set the position as well as the
// segment.
TEST(NetworkReader, PoppedReaderIsPointedAtTheSegment) {
    const auto bytes = Bytes("07");
    auto reader = NetworkReader::Pop(ArraySegment(bytes));
    EXPECT_EQ(reader->position, 0);
    EXPECT_EQ(reader->ReadByte(), 7);
}

}  // namespace
