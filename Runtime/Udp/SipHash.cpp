/*
 * Hashes a byte string under a 128-bit key. Hash seeds four state words from the two key halves,
 * absorbs the input as little-endian 8-byte words, adds one closing word and finishes with four
 * extra rounds. The state is local to the call, so the key is all that calls on one object share,
 * and they just read it.
 */
#include <corvane/udp/SipHash.h>

namespace Corvane::Udp {

namespace {

// `bits` must lie in 1..63: with 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t Rotate(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

struct State {
    std::uint64_t v0, v1, v2, v3;

    void Round() {
        v0 += v1;
        v1 = Rotate(v1, 13);
        v1 ^= v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = Rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = Rotate(v1, 17);
        v1 ^= v2;
        v2 = Rotate(v2, 32);
    }

    void Absorb(std::uint64_t word) {
        v3 ^= word;
        Round();
        Round();
        v0 ^= word;
    }
};

std::uint64_t LoadLittleEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return word;
}

}  // namespace

std::uint64_t SipHash::Hash(const void* data, std::size_t size) const {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    State s{key0 ^ 0x736f6d6570736575ull, key1 ^ 0x646f72616e646f6dull, key0 ^ 0x6c7967656e657261ull,
            key1 ^ 0x7465646279746573ull};
    // For 13 bytes `whole` is 8: one full word, then a last word with 5 bytes and 13 in its top
    // byte. At most 7 bytes remain, so that byte is free; empty input still absorbs one word.
    const std::size_t whole = size - size % 8;
    for (std::size_t at = 0; at < whole; at += 8) s.Absorb(LoadLittleEndian(bytes + at, 8));
    // The last word carries the remaining bytes and the length's low byte in its top byte.
    s.Absorb(LoadLittleEndian(bytes + whole, size - whole) | (static_cast<std::uint64_t>(size & 0xFF) << 56));
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) s.Round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace Corvane::Udp
