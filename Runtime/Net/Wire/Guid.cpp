/*
 * Converts a Guid between its groups, the 16-byte image and hyphenated text. The image is built
 * with shifts, so it doesn't depend on the machine's byte order. Text shows each group most
 * significant digit first, so the first three groups read reversed against the image.
 */
#include <corvane/net/wire/Guid.h>

#include <cstdio>

#include <corvane/net/wire/Hex.h>

namespace Corvane::Net {

std::array<std::uint8_t, 16> Guid::ToByteArray() const {
    std::array<std::uint8_t, 16> bytes{};
    // Lowest byte first: 0x00112233 is stored as 33 22 11 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(a >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(c >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = d[i];
    return bytes;
}

// `bytes` must point to at least 16 readable bytes; the groups start at zero, so each byte can be
// OR-ed into place.
Guid Guid::FromByteArray(const std::uint8_t* bytes) {
    Guid g;
    for (int i = 0; i < 4; ++i) g.a |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    for (int i = 0; i < 2; ++i) g.b = static_cast<std::uint16_t>(g.b | bytes[4 + i] << (8 * i));
    for (int i = 0; i < 2; ++i) g.c = static_cast<std::uint16_t>(g.c | bytes[6 + i] << (8 * i));
    for (int i = 0; i < 8; ++i) g.d[i] = bytes[8 + i];
    return g;
}

std::string Guid::ToString() const {
    // 32 digits, 4 hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", a, b, c, d[0], d[1], d[2],
                  d[3], d[4], d[5], d[6], d[7]);
    return text;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    std::uint8_t nibbles[32];
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // With the length fixed at 36 and four places taken by hyphens, exactly 32 digits remain,
        // which fills `nibbles` without overrunning it.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (ch != '-') return std::nullopt;
            continue;
        }
        const int v = HexDigitValue(ch);
        if (v < 0) return std::nullopt;
        nibbles[n++] = static_cast<std::uint8_t>(v);
    }
    // Joins `count` digits starting at `from`, most significant first; digits 1, 2, 3, 4 give
    // 0x1234.
    auto hex = [&](int from, int count) {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 4) | nibbles[from + i];
        return v;
    };
    Guid g;
    g.a = static_cast<std::uint32_t>(hex(0, 8));
    g.b = static_cast<std::uint16_t>(hex(8, 4));
    g.c = static_cast<std::uint16_t>(hex(12, 4));
    for (int i = 0; i < 8; ++i) g.d[i] = static_cast<std::uint8_t>(hex(16 + 2 * i, 2));
    return g;
}

}  // namespace Corvane::Net
