/*
 * Packs integers above 240 into 2 to 9 bytes and unpacks them again. The first byte alone fixes
 * the total length, so the reader knows how much to demand before it consumes anything. Both
 * directions must keep the same ranges and offsets.
 */
#include "Net/Serialize/Compression.h"

#include <cstring>

namespace Corvane::Net {

void Compression::CompressLarge(NetworkWriter& writer, std::uint64_t value) {
    if (value <= 2287) {
        // Needs a value above 240, or the subtraction wraps. 500 leaves 260, written as 242, 4;
        // the top value 2287 becomes 248, 255.
        const std::uint64_t rest = value - 240;
        std::uint8_t* at = writer.Reserve(2);
        at[0] = static_cast<std::uint8_t>(241 + (rest >> 8));
        at[1] = static_cast<std::uint8_t>(rest & 0xFF);
        writer.position += 2;
        return;
    }
    if (value <= 67823) {
        const std::uint64_t rest = value - 2288;
        std::uint8_t* at = writer.Reserve(3);
        at[0] = 249;
        at[1] = static_cast<std::uint8_t>(rest >> 8);
        at[2] = static_cast<std::uint8_t>(rest & 0xFF);
        writer.position += 3;
        return;
    }
    // 3 to 8 bytes of value, least significant first, behind 250..255.
    const int significant = (64 - __builtin_clzll(value) + 7) / 8;
    const int bytes = significant < 3 ? 3 : significant;
    std::uint8_t* at = writer.Reserve(static_cast<std::size_t>(bytes) + 1);
    // 70000 takes 3 value bytes, so its prefix is 250; a full 8 bytes give 255.
    at[0] = static_cast<std::uint8_t>(250 + (bytes - 3));
    std::memcpy(at + 1, &value, static_cast<std::size_t>(bytes));  // little-endian: the low bytes first
    writer.position += bytes + 1;
}

std::uint64_t Compression::DecompressLarge(NetworkReader& reader) {
    if (reader.Residue() < 1) reader.NotEnoughData(&TypeName<std::uint8_t>::Get, 1);
    const std::uint8_t* at = reader.Current();
    const std::uint8_t b0 = at[0];
    const int length = b0 <= 240 ? 1 : b0 <= 248 ? 2 : b0 == 249 ? 3 : 1 + (b0 - 247);
    // Checked before position moves, so a truncated value leaves the reader where it was.
    if (reader.Residue() < length) reader.NotEnoughData(&TypeName<std::uint8_t>::Get, 1);
    reader.position += length;
    if (b0 <= 240) return b0;
    if (b0 <= 248) return (static_cast<std::uint64_t>(b0 - 241) << 8) + at[1] + 240;
    if (b0 == 249) return 2288 + (static_cast<std::uint64_t>(at[1]) << 8) + at[2];
    std::uint64_t value = 0;
    // Starts at the last byte, the most significant.
    for (int i = length - 2; i >= 0; --i) value = (value << 8) | at[1 + i];
    return value;
}

}  // namespace Corvane::Net
