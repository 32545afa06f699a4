#pragma once
// Guid: a 128-bit identifier held as its groups (32, 16, 16 bits, then 8 bytes). On the wire the
// three groups are little-endian and the last 8 bytes follow as they are.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvane::Net {

struct Guid {
    std::uint32_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::array<std::uint8_t, 8> d{};

    /// The standard 16-byte image (first three groups little-endian).
    [[nodiscard]] std::array<std::uint8_t, 16> ToByteArray() const;
    static Guid FromByteArray(const std::uint8_t* bytes);

    /// "00112233-4455-6677-8899-aabbccddeeff" (lower case, hyphens).
    [[nodiscard]] std::string ToString() const;
    /// Parses the hyphenated form, with or without braces; nullopt when malformed.
    static std::optional<Guid> Parse(std::string_view text);

    friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace Corvane::Net
