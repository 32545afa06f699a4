#pragma once
// Strict UTF-8: no overlong forms, no surrogate code points, nothing above U+10FFFF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Corvane::Net::Utf8 {

/// Length of the valid sequence that starts at data[i] (of `count` bytes) and its code point,
/// or 0 when none starts there. Usable at compile time (message ids hash their names with it).
template <class Byte>
constexpr std::size_t DecodeSequence(const Byte* data, std::size_t count, std::size_t i, char32_t& codePoint) {
    const auto b0 = static_cast<std::uint8_t>(data[i]);
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = b0 & 0x07;
    } else {
        return 0;
    }
    if (count - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<std::uint8_t>(data[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

/// Calls `unit(char16_t)` for each UTF-16 code unit of `text`; a byte that starts no valid
/// sequence gives one U+FFFD.
template <class Unit>
constexpr void ForEachUtf16Unit(std::string_view text, Unit&& unit) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint = 0;
        std::size_t length = DecodeSequence(text.data(), text.size(), i, codePoint);
        if (length == 0) {
            codePoint = 0xFFFD;
            length = 1;
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(codePoint));
        }
        i += length;
    }
}

/// Index of the first byte that does not start a valid sequence, or npos when all is valid.
std::size_t FindInvalid(const std::uint8_t* data, std::size_t count);

inline std::size_t FindInvalid(std::string_view text) {
    return FindInvalid(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

/// UTF-16 code units of valid UTF-8 text (invalid sequences become U+FFFD).
std::u16string ToUtf16(std::string_view text);

}  // namespace Corvane::Net::Utf8
