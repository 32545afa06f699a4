#pragma once
// Reading hexadecimal text (GUIDs, hex dumps typed by people debugging traffic).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Net {

/// 0..15 for a hex digit of either case, -1 for anything else.
constexpr int HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

/// "05 00-4d:FF" -> {0x05, 0x00, 0x4D, 0xFF}. Spaces, tabs, line breaks, '-' and ':' separate
/// freely; any other character or an odd number of digits throws std::invalid_argument.
inline std::vector<std::uint8_t> ParseHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (char ch : text) {
        const int v = HexDigitValue(ch);
        if (v < 0) {
            if (ch == ' ' || ch == '-' || ch == ':' || ch == '\n' || ch == '\r' || ch == '\t') continue;
            throw std::invalid_argument(std::string("not a hex digit: '") + ch + "'");
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

}  // namespace Corvane::Net
