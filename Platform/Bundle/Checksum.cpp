#include <corvane/platform/Bundle/Checksum.h>

#include <cstring>

namespace Engine {
namespace {

// Changing any of these makes the checksums in existing bundles mismatch.
constexpr std::uint64_t P1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t P3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t P4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t P5 = 0x27D4EB2F165667C5ULL;

// r must lie between 1 and 63, as a shift by 64 is undefined.
inline std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
inline std::uint64_t Read64(const std::uint8_t* p) {
    std::uint64_t v;
    // memcpy because p may be unaligned.
    std::memcpy(&v, p, 8);
    return v;  // little-endian hosts only (x86-64, ARM64)
}
inline std::uint32_t Read32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::uint64_t Round(std::uint64_t acc, std::uint64_t input) {
    acc += input * P2;
    acc = Rotl(acc, 31);
    return acc * P1;
}
inline std::uint64_t Merge(std::uint64_t acc, std::uint64_t lane) {
    acc ^= Round(0, lane);
    return acc * P1 + P4;
}

}  // namespace

Checksum::Checksum() : lanes{P1 + P2, P2, 0, 0 - P1} {}

void Checksum::Update(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    total += n;
    if (pendingCount + n < 32) {
        // An empty span may have a null data pointer, which memcpy must not get.
        if (n) std::memcpy(pending + pendingCount, p, n);
        pendingCount += n;
        return;
    }
    // Completes the held block first to keep the bytes in order. With 20 held and 50 arriving, 12
    // fill the block, 32 go through the loop and 6 stay pending.
    if (pendingCount) {
        const std::size_t fill = 32 - pendingCount;
        std::memcpy(pending + pendingCount, p, fill);
        for (int i = 0; i < 4; ++i) lanes[i] = Round(lanes[i], Read64(pending + 8 * i));
        p += fill;
        n -= fill;
        pendingCount = 0;
    }
    std::uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    while (n >= 32) {
        a = Round(a, Read64(p));
        b = Round(b, Read64(p + 8));
        c = Round(c, Read64(p + 16));
        d = Round(d, Read64(p + 24));
        p += 32;
        n -= 32;
    }
    lanes[0] = a, lanes[1] = b, lanes[2] = c, lanes[3] = d;
    if (n) std::memcpy(pending, p, n);
    pendingCount = n;
}

// Changes no state, so more data may follow a call.
std::uint64_t Checksum::Final() const {
    std::uint64_t h;
    if (total >= 32) {
        h = Rotl(lanes[0], 1) + Rotl(lanes[1], 7) + Rotl(lanes[2], 12) + Rotl(lanes[3], 18);
        for (int i = 0; i < 4; ++i) h = Merge(h, lanes[i]);
    } else {
        h = lanes[2] + P5;  // lane 2 still holds the seed (0)
    }
    h += total;
    const std::uint8_t* p = pending;
    std::size_t n = pendingCount;
    // At most 31 bytes remain; 29 are taken as three 8-byte words, one 4-byte word and one single
    // byte.
    while (n >= 8) {
        h ^= Round(0, Read64(p));
        h = Rotl(h, 27) * P1 + P4;
        p += 8;
        n -= 8;
    }
    if (n >= 4) {
        h ^= static_cast<std::uint64_t>(Read32(p)) * P1;
        h = Rotl(h, 23) * P2 + P3;
        p += 4;
        n -= 4;
    }
    while (n--) {
        h ^= (*p++) * P5;
        h = Rotl(h, 11) * P1;
    }
    // Final mixing, so that high bits also affect the low ones.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

std::uint64_t Checksum::Of(std::span<const std::uint8_t> bytes) {
    Checksum sum;
    sum.Update(bytes);
    return sum.Final();
}

}  // namespace Engine
