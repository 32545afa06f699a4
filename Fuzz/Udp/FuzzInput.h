#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace Corvane::Udp::Fuzz {

// Cuts fuzz input into records: one control byte, a 16-bit little-endian length, then that many
// bytes (clipped to what is left).
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    bool Next(std::uint8_t& control, std::span<const std::uint8_t>& record) {
        if (offset + 3 > size) return false;
        control = data[offset];
        std::size_t length =
            static_cast<std::size_t>(data[offset + 1]) | (static_cast<std::size_t>(data[offset + 2]) << 8);
        offset += 3;
        if (length > size - offset) length = size - offset;
        record = std::span<const std::uint8_t>(data + offset, length);
        offset += length;
        return true;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;
};

}  // namespace Corvane::Udp::Fuzz
