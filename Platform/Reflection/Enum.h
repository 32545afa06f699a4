#pragma once
// Enumeration reflection: the values of an enumeration with their names, in declaration order.
// Declared once, right after the enumeration and in its namespace:
//
//     enum class UILayer : std::uint8_t { Bottom, Normal, Middle, Height, Ignore };
//     ENGINE_ENUM(UILayer, Bottom, Normal, Middle, Height, Ignore)
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Engine {

template <class E>
struct EnumEntry {
    E value;
    std::string name;
};

template <class E>
class EnumInfo {
public:
    /// `names` is the stringised list of enumerators ("A, B = 3, C").
    EnumInfo(std::initializer_list<E> values, std::string_view names) {
        auto value = values.begin();
        std::size_t start = 0;
        while (value != values.end() && start <= names.size()) {
            std::size_t end = names.find(',', start);
            if (end == std::string_view::npos) end = names.size();
            std::string_view item = names.substr(start, end - start);
            item = item.substr(0, item.find('='));
            while (!item.empty() && (item.front() == ' ' || item.front() == '\n')) item.remove_prefix(1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\n')) item.remove_suffix(1);
            entries.push_back({*value++, std::string(item)});
            start = end + 1;
        }
        sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return static_cast<std::int64_t>(a.value) < static_cast<std::int64_t>(b.value);
        });
    }

    /// In declaration order.
    const std::vector<EnumEntry<E>>& Entries() const { return entries; }
    /// Ordered by numeric value.
    const std::vector<EnumEntry<E>>& Sorted() const { return sorted; }

    /// The name of `value`, or its number as text when it is not an enumerator.
    std::string Name(E value) const {
        for (const auto& entry : entries)
            if (entry.value == value) return entry.name;
        return std::to_string(static_cast<std::int64_t>(value));
    }

private:
    std::vector<EnumEntry<E>> entries;
    std::vector<EnumEntry<E>> sorted;
};

template <class E>
concept ReflectedEnum = std::is_enum_v<E> && requires(E* tag) {
    { EngineEnumInfo(tag) } -> std::same_as<const EnumInfo<E>&>;
};

/// The reflection of E (found through its ENGINE_ENUM declaration).
template <ReflectedEnum E>
const EnumInfo<E>& GetEnumInfo() {
    return EngineEnumInfo(static_cast<E*>(nullptr));
}

}  // namespace Engine

#define ENGINE_ENUM(E, ...)                                                   \
    [[maybe_unused]] inline const ::Engine::EnumInfo<E>& EngineEnumInfo(E*) { \
        using enum E;                                                         \
        static const ::Engine::EnumInfo<E> info({__VA_ARGS__}, #__VA_ARGS__); \
        return info;                                                          \
    }
