#pragma once
// NetworkValue: a reference to a behaviour on the network, resolved later (object id + index).
#include <cstdint>

namespace Corvane::Net {

struct NetworkValue {
    static constexpr const char* FullName = "Corvane.Net.NetworkValue";

    std::uint32_t objectId = 0;
    std::uint8_t serialId = 0;

    NetworkValue() = default;
    NetworkValue(std::uint32_t objectId, int index) : objectId(objectId), serialId(static_cast<std::uint8_t>(index)) {}
    friend bool operator==(const NetworkValue&, const NetworkValue&) = default;
};

}  // namespace Corvane::Net
