#pragma once
// Extensions: the small helpers the framework and game code lean on: rich-text colour markup
// for log messages, cycling through enumeration values, text checks. Include
// "Framework/Inject/AllExtensions.h" for the rest (entity components, injection, UI listeners,
// grids, awaiting engine operations).
#include <cstdint>
#include <string>
#include <string_view>

#include <corvane/platform/Reflection/Enum.h>

namespace Corvane {

/// True when `text` is empty (a null text counts as empty).
inline bool IsEmpty(std::string_view text) { return text.empty(); }
inline bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

/// `text` wrapped in colour markup: "<color=#RRGGBB>text</color>", the value as at least six
/// upper-case hexadecimal digits (32-bit two's complement for negative values).
std::string Color(std::string_view text, std::int64_t rgb);

inline std::string Green(std::string_view text) { return Color(text, 0x00FF00); }
inline std::string Yellow(std::string_view text) { return Color(text, 0xFFFF00); }
inline std::string Orange(std::string_view text) { return Color(text, 0xFFAA00); }
inline std::string Pink(std::string_view text) { return Color(text, 0xFFAACC); }
inline std::string Blue(std::string_view text) { return Color(text, 0x00CCFF); }
inline std::string Red(std::string_view text) { return Color(text, 0xFF0000); }
inline std::string Sky(std::string_view text) { return Color(text, 0x00FFFF); }

/// The next value of E by numeric order, wrapping from the largest to the smallest. A value
/// that is not an enumerator yields the smallest.
template <Engine::ReflectedEnum E>
E ToNext(E value) {
    const auto& values = Engine::GetEnumInfo<E>().Sorted();
    if (values.empty()) return value;
    std::size_t index = values.size();  // "not found" behaves as position -1
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].value == value) index = i;
    return index == values.size() || index + 1 == values.size() ? values.front().value : values[index + 1].value;
}

/// The previous value of E by numeric order, wrapping from the smallest to the largest. A value
/// that is not an enumerator yields the largest.
template <Engine::ReflectedEnum E>
E ToLast(E value) {
    const auto& values = Engine::GetEnumInfo<E>().Sorted();
    if (values.empty()) return value;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].value == value) return i == 0 ? values.back().value : values[i - 1].value;
    return values.back().value;
}

}  // namespace Corvane
