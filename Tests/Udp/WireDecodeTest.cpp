// Every decoder of outside bytes, fed truncated and oversized input. Each input sits at the very
// end of a readable page followed by an inaccessible one, so a decoder that reads one byte past
// the datagram crashes the test instead of reading a neighbour's bytes unnoticed.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <corvane/udp/Client.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Peer.h>
#include <corvane/udp/Protocol.h>
#include <corvane/udp/Segment.h>
#include <corvane/udp/Server.h>
#include "WireSegment.h"

namespace Corvane::Udp {
namespace {

constexpr std::size_t FAR = std::numeric_limits<std::size_t>::max();

// Bytes placed right before a guard page.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<std::uint8_t>& bytes) {
        page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t pages = (bytes.size() + page - 1) / page + 1;
        length = (pages + 1) * page;
        void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapped, MAP_FAILED);
        base = static_cast<std::uint8_t*>(mapped);
        std::uint8_t* guard = base + pages * page;
        EXPECT_EQ(mprotect(guard, page, PROT_NONE), 0);
        start = guard - bytes.size();
        if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
        size = bytes.size();
    }
    ~GuardedBytes() { munmap(base, length); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    ByteSegment View() const { return ByteSegment(start, size); }

private:
    std::uint8_t* base = nullptr;
    std::uint8_t* start = nullptr;
    std::size_t size = 0;
    std::size_t length = 0;
    std::size_t page = 0;
};

std::vector<std::uint8_t> Prefix(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

class WireDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Info = nullptr;
        Log::Warn = nullptr;
        Log::Error = nullptr;
    }
    void TearDown() override { Log::Reset(); }
};

TEST_F(WireDecodeTest, ValueDecodersReadOnlyInsideTheirInput) {
    struct Case {
        std::size_t size;
        std::size_t offset;
        bool fits8, fits16, fits32;
    };
    const Case cases[] = {
        {0, 0, false, false, false},   {1, 0, true, false, false},     {2, 1, true, false, false},
        {3, 1, true, true, false},     {4, 0, true, true, true},       {4, 1, true, true, false},
        {4, 3, true, false, false},    {4, 4, false, false, false},    {4, 5, false, false, false},
        {8, 4, true, true, true},      {8, 5, true, true, false},      {8, FAR, false, false, false},
        {8, FAR - 1, false, false, false}, {8, FAR - 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " offset " + std::to_string(c.offset));
        std::vector<std::uint8_t> bytes(c.size);
        for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
        const GuardedBytes guarded(bytes);
        std::uint8_t v8 = 0xEE;
        std::uint16_t v16 = 0xEEEE;
        std::uint32_t v32 = 0xEEEEEEEE;
        EXPECT_EQ(Helper::Decode8u(guarded.View(), c.offset, v8), c.fits8);
        EXPECT_EQ(Helper::Decode16U(guarded.View(), c.offset, v16), c.fits16);
        EXPECT_EQ(Helper::Decode32U(guarded.View(), c.offset, v32), c.fits32);
        // A failed read leaves the value alone; a good one is little-endian.
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(0x10 + c.offset + i); };
        EXPECT_EQ(v8, c.fits8 ? b(0) : 0xEEu);
        EXPECT_EQ(v16, c.fits16 ? (b(0) | b(1) << 8) : 0xEEEEu);
        EXPECT_EQ(v32, c.fits32 ? (b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24) : 0xEEEEEEEEu);
    }
}

TEST_F(WireDecodeTest, SegmentHeaderNeedsAllItsBytesAndNamesItsPayload) {
    Testing::WireSegment push = Testing::Push(0x01020304, {9, 8, 7});
    push.timestamp = 0xA1B2C3D4;
    push.unAcknowledge = 77;
    push.window = 0x1234;
    const std::vector<std::uint8_t> datagram = Testing::Datagram({push});
    ASSERT_EQ(datagram.size(), 27u);

    for (std::size_t size = 0; size <= datagram.size(); ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        const GuardedBytes guarded(Prefix(datagram, size));
        SegmentHeader header;
        header.serialNumber = 5;
        const bool read = SegmentHeader::Decode(guarded.View(), 0, header);
        EXPECT_EQ(read, size >= SegmentHeader::BYTES);
        if (!read) {
            EXPECT_EQ(header.serialNumber, 5u);
            continue;
        }
        EXPECT_EQ(header.command, Protocol::CMD_PUSH);
        EXPECT_EQ(header.windowSize, 0x1234);
        EXPECT_EQ(header.timestamp, 0xA1B2C3D4u);
        EXPECT_EQ(header.serialNumber, 0x01020304u);
        EXPECT_EQ(header.unAcknowledge, 77u);
        EXPECT_EQ(header.length, 3u);
        EXPECT_EQ(header.PayloadFits(guarded.View(), 0), size == datagram.size());
    }
    const GuardedBytes whole(datagram);
    SegmentHeader header;
    EXPECT_FALSE(SegmentHeader::Decode(whole.View(), 4, header));
    EXPECT_FALSE(SegmentHeader::Decode(whole.View(), FAR - 10, header));
    EXPECT_FALSE(header.PayloadFits(whole.View(), FAR - 10));
    // A length field far beyond the datagram, up to the largest the field holds.
    for (const std::uint32_t length : {4u, 1200u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        header.length = length;
        EXPECT_FALSE(header.PayloadFits(whole.View(), 0)) << length;
    }
}

TEST_F(WireDecodeTest, MetadataAndHandshakeDecoders) {
    const std::vector<std::uint8_t> metadata = {2, 0x78, 0x56, 0x34, 0x12, 0xAA};
    for (std::size_t size = 0; size <= metadata.size(); ++size) {
        const GuardedBytes guarded(Prefix(metadata, size));
        std::uint8_t channel = 0;
        std::uint32_t cookie = 0;
        const bool read = Helper::DecodeMetadata(guarded.View(), channel, cookie);
        EXPECT_EQ(read, size >= 5u) << size;
        if (read) {
            EXPECT_EQ(channel, 2u);
            EXPECT_EQ(cookie, 0x12345678u);
        }
    }
    // A handshake carries exactly one cookie: shorter and longer data are refused.
    const std::vector<std::uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0x01};
    for (std::size_t size = 0; size <= data.size(); ++size) {
        const GuardedBytes guarded(Prefix(data, size));
        std::uint32_t cookie = 0;
        EXPECT_EQ(Helper::DecodeHandshake(guarded.View(), cookie), size == 4u) << size;
        if (size == 4u) {
            EXPECT_EQ(cookie, 0x12345678u);
        }
    }
}

// The first datagram of a real client, and the server's real answer to it.
struct Opening {
    std::vector<std::uint8_t> handshake;
    std::vector<std::uint8_t> answer;
};

Opening RealOpening() {
    Opening opening;
    Peer client(
        Setting(), 0, [] {}, [] {},
        [&opening](ByteSegment d) {
            if (opening.handshake.empty()) opening.handshake.assign(d.begin(), d.end());
        },
        {}, [] { return std::uint64_t{0}; });
    client.Handshake();
    client.AfterUpdate();
    // Shaped as the server answers: an acknowledgement of the handshake, then its own handshake.
    Testing::WireSegment ack = Testing::Ack(0, 0, 1);
    Testing::WireSegment push = Testing::Push(0, {1, 0x11, 0x22, 0x33, 0x44});
    push.unAcknowledge = 1;
    const std::vector<std::uint8_t> segments = Testing::Datagram({ack, push});
    opening.answer = {1, 0, 0, 0, 0};
    opening.answer.insert(opening.answer.end(), segments.begin(), segments.end());
    return opening;
}

TEST_F(WireDecodeTest, HandshakeClassifiersRefuseEveryTruncation) {
    const Opening opening = RealOpening();
    ASSERT_EQ(opening.handshake.size(), 34u);
    for (std::size_t size = 0; size <= opening.handshake.size(); ++size) {
        const GuardedBytes guarded(Prefix(opening.handshake, size));
        EXPECT_EQ(Server::IsHandshakeDatagram(guarded.View()), size == opening.handshake.size()) << size;
    }
    EXPECT_TRUE(Client::IsHandshakeAnswer(GuardedBytes(opening.answer).View()));
    // Cut anywhere before the end of the handshake segment, the answer is no answer.
    for (std::size_t size = 0; size < opening.answer.size(); ++size) {
        const GuardedBytes guarded(Prefix(opening.answer, size));
        EXPECT_FALSE(Client::IsHandshakeAnswer(guarded.View())) << size;
    }
    // A length field that claims more than the datagram holds.
    std::vector<std::uint8_t> oversized = opening.handshake;
    Helper::Encode32U(oversized.data(), 5 + 20, 0xFFFFFFFF);
    EXPECT_FALSE(Server::IsHandshakeDatagram(GuardedBytes(oversized).View()));
    std::vector<std::uint8_t> answer = opening.answer;
    Helper::Encode32U(answer.data(), 5 + 20, 0x7FFFFFFF);
    EXPECT_FALSE(Client::IsHandshakeAnswer(GuardedBytes(answer).View()));
}

TEST_F(WireDecodeTest, ProtocolInputRefusesTruncatedAndOversizedSegments) {
    // Two segments: a push with 100 payload bytes and an acknowledgement.
    const std::vector<std::uint8_t> datagram =
        Testing::Datagram({Testing::Push(0, std::vector<std::uint8_t>(100, 0x5A)), Testing::Ack(0)});
    ASSERT_EQ(datagram.size(), 148u);
    for (std::size_t size = 0; size <= datagram.size(); ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        Protocol protocol(0, [](const std::uint8_t*, int) {});
        const GuardedBytes guarded(Prefix(datagram, size));
        int expected = 0;                 // the push whole; the acknowledgement whole or too short to count
        if (size < 24) expected = -1;     // not even one header
        else if (size < 124) expected = -2;  // the push's payload is cut
        EXPECT_EQ(protocol.Input(guarded.View()), expected);
        // The push is taken only when it arrived whole.
        EXPECT_EQ(protocol.PeekSize(), size >= 124 ? 100 : -1);
    }
    // One byte more than the datagram holds after the header, up to the largest the field holds.
    for (const std::uint32_t length : {125u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::vector<std::uint8_t> oversized = datagram;
        Helper::Encode32U(oversized.data(), 20, length);
        Protocol protocol(0, [](const std::uint8_t*, int) {});
        EXPECT_EQ(protocol.Input(GuardedBytes(oversized).View()), -2) << length;
        EXPECT_EQ(protocol.PeekSize(), -1);
    }
    // The pointer form refuses negative offsets and sizes instead of reading before the buffer.
    Protocol protocol(0, [](const std::uint8_t*, int) {});
    EXPECT_EQ(protocol.Input(datagram.data(), -1, 24), -1);
    EXPECT_EQ(protocol.Input(datagram.data(), 0, -24), -1);
    EXPECT_EQ(protocol.Input(nullptr, 0, 48), -1);
}

TEST_F(WireDecodeTest, PeerAndServerTakeEveryTruncationOfRealDatagramsQuietly) {
    const Opening opening = RealOpening();
    std::uint64_t now = 1000;
    Server server(Setting(), {}, {}, {}, [&now] { return now; });
    Peer peer(Setting(), 7, {}, {}, {}, {}, [&now] { return now; });
    for (const auto* bytes : {&opening.handshake, &opening.answer}) {
        for (std::size_t size = 0; size <= bytes->size(); ++size) {
            const GuardedBytes guarded(Prefix(*bytes, size));
            server.Input(EndPoint::Loopback4(4000), guarded.View());
            peer.Input(guarded.View());
        }
    }
    peer.EarlyUpdate();
    server.EarlyUpdate();
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

}  // namespace
}  // namespace Corvane::Udp
