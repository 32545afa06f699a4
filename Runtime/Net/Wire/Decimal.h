#pragma once
// Decimal: the 128-bit decimal value, kept as its wire image: a flags word (sign in bit 31,
// scale 0..28 in bits 16..23), then the high 32 and the low 64 bits of the 96-bit integer.
// Value = (-1)^sign * integer / 10^scale.
#include <cstdint>

namespace Corvane::Net {

struct Decimal {
    /// The name error texts give the type.
    static constexpr const char* FullName = "System.Decimal";

    std::uint32_t flags = 0;
    std::uint32_t hi = 0;
    std::uint64_t lo = 0;

    static constexpr std::uint32_t SIGN_MASK = 0x80000000u;

    static constexpr Decimal FromInt64(std::int64_t value) {
        Decimal d;
        if (value < 0) {
            d.flags = SIGN_MASK;
            d.lo = static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(value);
        } else {
            d.lo = static_cast<std::uint64_t>(value);
        }
        return d;
    }
    /// integer (96 bits: hi, lo) / 10^scale, negative when `negative`.
    static constexpr Decimal Make(std::uint32_t hi, std::uint64_t lo, bool negative, std::uint8_t scale) {
        return Decimal{(negative ? SIGN_MASK : 0u) | (static_cast<std::uint32_t>(scale) << 16), hi, lo};
    }

    [[nodiscard]] constexpr bool negative() const { return (flags & SIGN_MASK) != 0; }
    [[nodiscard]] constexpr std::uint8_t scale() const { return static_cast<std::uint8_t>((flags >> 16) & 0xFF); }
    friend constexpr bool operator==(const Decimal&, const Decimal&) = default;
};

static_assert(sizeof(Decimal) == 16);

}  // namespace Corvane::Net
