/*
 * Decodes UTF-8 strictly, either to find where a byte run stops being valid or to turn it into
 * UTF-16. Both public functions rest on one helper that measures and decodes a single sequence, so
 * they agree on what is valid. The search stops at the first bad sequence, while the conversion
 * replaces it and goes on.
 */
#include "Net/Helper/Utf8.h"

namespace Corvane::Net::Utf8 {
namespace {

// Length of the valid sequence at data[i], or 0.
std::size_t SequenceLength(const std::uint8_t* data, std::size_t count, std::size_t i, char32_t& codePoint) {
    const std::uint8_t b0 = data[i];
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    std::size_t length;
    // Smallest code point that needs this length. The bytes C0 80 decode to 0, below 0x80, so the
    // final check rejects them as overlong.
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
    // Tested before the continuation bytes are read, so a sequence cut off at the end reads
    // nothing past the buffer. Callers keep i < count, so the subtraction cannot wrap.
    if (count - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t b = data[i + k];
        if ((b & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::size_t FindInvalid(const std::uint8_t* data, std::size_t count) {
    std::size_t i = 0;
    char32_t codePoint;
    while (i < count) {
        // ASCII runs are the common case: skip them eight bytes at a time.
        while (i + 8 <= count) {
            std::uint64_t word;
            __builtin_memcpy(&word, data + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= count) break;
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = SequenceLength(data, count, i, codePoint);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

std::u16string ToUtf16(std::string_view text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    std::u16string units;
    units.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint;
        std::size_t length = SequenceLength(data, text.size(), i, codePoint);
        if (length == 0) {
            codePoint = 0xFFFD;
            // Only one byte is skipped, so a truncated E2 82 at the end gives two U+FFFD.
            length = 1;
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            // Surrogate pair: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
            units += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            units += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            units += static_cast<char16_t>(codePoint);
        }
        i += length;
    }
    return units;
}

}  // namespace Corvane::Net::Utf8
