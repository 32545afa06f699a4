#pragma once
// Strict UTF-8: no overlong forms, no surrogate code points, nothing above U+10FFFF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Corvane::Net::Utf8 {

/// Index of the first byte that does not start a valid sequence, or npos when all is valid.
std::size_t FindInvalid(const std::uint8_t* data, std::size_t count);

inline std::size_t FindInvalid(std::string_view text) {
    return FindInvalid(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

/// UTF-16 code units of valid UTF-8 text (invalid sequences become U+FFFD).
std::u16string ToUtf16(std::string_view text);

}  // namespace Corvane::Net::Utf8
