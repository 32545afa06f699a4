/*
 * Validates UTF-8 and converts it to UTF-16, both through the header's DecodeSequence, so they
 * agree on what is valid.
 */
#include <corvane/net/wire/Utf8.h>

namespace Corvane::Net::Utf8 {

std::size_t FindInvalid(const std::uint8_t* data, std::size_t count) {
    std::size_t i = 0;
    char32_t codePoint;
    while (i < count) {
        // ASCII runs are the common case: skip them eight bytes at a time.
        while (i + 8 <= count) {
            std::uint64_t word;
            __builtin_memcpy(&word, data + i, 8);
            // A set top bit in any byte means non-ASCII; the mask is the same in either byte
            // order.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= count) break;
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = DecodeSequence(data, count, i, codePoint);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string units;
    // Enough for any input: no sequence yields more units than bytes, four bytes giving at most
    // two.
    units.reserve(text.size());
    ForEachUtf16Unit(text, [&](char16_t unit) { units += unit; });
    return units;
}

}  // namespace Corvane::Net::Utf8
