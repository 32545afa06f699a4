#pragma once
// ArraySegment: an (array, offset, count) view over bytes it does not own. A segment without
// an array is the absent segment.
#include <cstdint>
#include <span>

namespace Corvane::Net {

struct ArraySegment {
    const std::uint8_t* array = nullptr;
    std::int32_t offset = 0;
    std::int32_t count = 0;

    ArraySegment() = default;
    ArraySegment(const std::uint8_t* array, std::int32_t offset, std::int32_t count)
        : array(array), offset(offset), count(count) {}
    /// A present segment over `bytes`, even when they are empty.
    explicit ArraySegment(std::span<const std::uint8_t> bytes)
        : array(bytes.data() ? bytes.data() : Empty()), offset(0), count(static_cast<std::int32_t>(bytes.size())) {}

    /// A non-null address for empty present segments (a null array means absent).
    static const std::uint8_t* Empty() {
        static constexpr std::uint8_t none[1] = {0};
        return none;
    }

    [[nodiscard]] const std::uint8_t* data() const { return array ? array + offset : nullptr; }
    [[nodiscard]] std::span<const std::uint8_t> span() const {
        return array ? std::span<const std::uint8_t>(array + offset, static_cast<std::size_t>(count))
                     : std::span<const std::uint8_t>();
    }
    [[nodiscard]] const std::uint8_t* begin() const { return data(); }
    [[nodiscard]] const std::uint8_t* end() const { return data() + (array ? count : 0); }
};

}  // namespace Corvane::Net
