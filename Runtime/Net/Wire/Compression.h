#pragma once
// Compression: the variable-length unsigned integer used for dirty masks. Small values take one
// byte; the 3-byte form is most significant first, the 4- to 9-byte forms least significant first.
#include <cstdint>
#include <cstring>

#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>

namespace Corvane::Net {

class Compression {
public:
    static void CompressVarUInt(NetworkWriter& writer, std::uint64_t value) {
        if (value <= 240) {
            writer.WriteByte(static_cast<std::uint8_t>(value));
        } else if (value <= 2287) {
            const std::uint64_t rest = value - 240;
            writer.WriteBlittables(static_cast<std::uint8_t>(241 + (rest >> 8)), static_cast<std::uint8_t>(rest));
        } else if (value <= 67823) {
            const std::uint64_t rest = value - 2288;
            writer.WriteBlittables(std::uint8_t{249}, static_cast<std::uint8_t>(rest >> 8),
                                   static_cast<std::uint8_t>(rest));
        } else {
            // 3 to 8 bytes of value behind 250..255, least significant first.
            const int significant = (64 - __builtin_clzll(value) + 7) / 8;
            const int count = significant < 3 ? 3 : significant;
            std::uint8_t* at = writer.Reserve(static_cast<std::size_t>(count) + 1);
            at[0] = static_cast<std::uint8_t>(250 + (count - 3));
            StoreLow(at + 1, value, count);
            writer.position += count + 1;
        }
    }
    /// Consumes nothing when the value is cut short (EndOfStreamException).
    static std::uint64_t DecompressVarUInt(NetworkReader& reader) {
        const std::int32_t residue = reader.Residue();
        if (residue >= 1) [[likely]] {
            const std::uint8_t* at = reader.Current();
            const std::uint8_t b0 = at[0];
            if (b0 <= 240) {
                reader.position += 1;
                return b0;
            }
            if (b0 <= 248) {
                if (residue >= 2) {
                    reader.position += 2;
                    return (static_cast<std::uint64_t>(b0 - 241) << 8) + at[1] + 240;
                }
            } else if (b0 == 249) {
                if (residue >= 3) {
                    reader.position += 3;
                    return 2288 + (static_cast<std::uint64_t>(at[1]) << 8) + at[2];
                }
            } else if (const int count = b0 - 247; residue > count) {
                reader.position += count + 1;
                return LoadLow(at + 1, count);
            }
        }
        return Truncated(reader);
    }

private:
    // The low `count` (3..8) bytes of `value` in little-endian order, as two fixed-size copies
    // that overlap when count < 8 (no loop, no variable-length copy).
    static void StoreLow(std::uint8_t* at, std::uint64_t value, int count) {
        if (count == 3) {
            const auto low = static_cast<std::uint16_t>(value);
            std::memcpy(at, &low, 2);
            at[2] = static_cast<std::uint8_t>(value >> 16);
            return;
        }
        const auto low = static_cast<std::uint32_t>(value);
        const auto high = static_cast<std::uint32_t>(value >> (8 * (count - 4)));
        std::memcpy(at, &low, 4);
        std::memcpy(at + count - 4, &high, 4);
    }
    static std::uint64_t LoadLow(const std::uint8_t* at, int count) {
        if (count == 3) {
            std::uint16_t low;
            std::memcpy(&low, at, 2);
            return low | static_cast<std::uint64_t>(at[2]) << 16;
        }
        std::uint32_t low, high;
        std::memcpy(&low, at, 4);
        std::memcpy(&high, at + count - 4, 4);
        return low | static_cast<std::uint64_t>(high) << (8 * (count - 4));
    }
    /// Raises the end-of-stream error of a value cut short; consumes nothing.
    [[noreturn]] static std::uint64_t Truncated(NetworkReader& reader);
};

}  // namespace Corvane::Net
