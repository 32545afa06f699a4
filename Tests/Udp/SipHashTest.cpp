// The keyed hash behind the server's handshake cookies, against the published reference vectors
// (key 00..0f, message 00..n-1): the empty message, a partial last word and the longest vector.
#include <gtest/gtest.h>

#include <cstdint>

#include <corvane/udp/SipHash.h>

namespace Corvane::Udp {
namespace {

TEST(SipHashTest, MatchesTheReferenceVectors) {
    std::uint8_t message[64];
    for (int i = 0; i < 64; ++i) message[i] = static_cast<std::uint8_t>(i);
    const SipHash hash(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
    const struct {
        std::size_t size;
        std::uint64_t expected;
    } cases[] = {{0, 0x726fdb47dd0e0e31ull}, {15, 0xa129ca6149be45e5ull}, {63, 0x958a324ceb064572ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(hash.Hash(message, c.size), c.expected);
    }
}

}  // namespace
}  // namespace Corvane::Udp
