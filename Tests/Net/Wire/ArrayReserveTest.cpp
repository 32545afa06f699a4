// Array reads must not reserve more memory than the bytes of the message: a count prefix is
// outside input. The largest single heap request made while reading is recorded by replacing
// the global allocation functions of this test program (they only watch while a test arms them).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <corvane/net/wire/Errors.h>
#include <corvane/net/wire/StreamExtensions.h>
#include <corvane/net/wire/ValueCodec.h>
#include "Tests/Net/Support/TestSupport.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largestRequest{0};

void Record(std::size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    std::size_t seen = largestRequest.load(std::memory_order_relaxed);
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
}

void* Allocate(std::size_t size) {
    Record(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Record(size);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Corvane::Net;

// A 297 KB message whose array prefix claims as many 4×4 matrices as there are bytes left: the
// count passes the "at least one byte per element" check, the elements run out after 1/64 of it.
std::vector<std::uint8_t> LyingMatrixArray() {
    constexpr std::int32_t MESSAGE_BYTES = 297 * 1024;
    NetworkWriter writer;
    writer.WriteInt(MESSAGE_BYTES - 4);
    for (std::int32_t i = 0; i < MESSAGE_BYTES - 4; ++i) writer.WriteByte(0);
    auto segment = writer.ToArraySegment();
    return std::vector<std::uint8_t>(segment.begin(), segment.end());
}

TEST(ArrayReserve, ALyingCountReservesNoMoreThanTheMessageHolds) {
    NetTest::Boot();
    const auto message = LyingMatrixArray();
    using Matrices = std::optional<std::vector<Engine::Matrix4x4>>;
    struct Case {
        const char* path;
        Matrices (*read)(NetworkReader&);
    };
    const Case cases[] = {
        {"StreamExtensions::ReadArray",
         [](NetworkReader& r) { return StreamExtensions::ReadArray<Engine::Matrix4x4>(r); }},
        {"ValueCodec", [](NetworkReader& r) { return ValueCodec<Matrices>::Read(r); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        NetworkReader reader{ArraySegment(message)};
        largestRequest = 0;
        watching = true;
        EXPECT_THROW(c.read(reader), EndOfStreamException);
        watching = false;
        EXPECT_EQ(reader.position, 0);  // rewound
        EXPECT_LE(largestRequest.load(), message.size());
    }
}

TEST(ArrayReserve, TruthfulArraysStillReadWholeBeyondTheReserve) {
    NetTest::Boot();
    // Elements smaller on the wire than in memory (bytes into ints would not be; strings are):
    // the reserve is capped by memory, the vector grows as the elements are read.
    std::vector<std::string> texts(300, "x");
    NetworkWriter writer;
    StreamExtensions::WriteArray<std::string>(writer, std::optional<std::vector<std::string>>(texts));
    const auto segment = writer.ToArraySegment();
    const std::vector<std::uint8_t> bytes(segment.begin(), segment.end());
    NetworkReader reader{ArraySegment(bytes)};
    auto back = StreamExtensions::ReadArray<std::string>(reader);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, texts);
    EXPECT_EQ(reader.Residue(), 0);
}

}  // namespace
