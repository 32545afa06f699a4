#pragma once
#include <cstdint>

namespace Corvane::Udp {

// Life of a peer: Connected = datagram path only (handshake pending), Authority = handshake done
// and application data flows, Disconnected = final. The client reuses Connected/Disconnected.
enum class State : std::uint8_t {
    Connected = 0,
    Authority = 1,
    Disconnected = 2,
};

}  // namespace Corvane::Udp
