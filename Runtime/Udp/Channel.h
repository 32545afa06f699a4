#pragma once
#include <cstdint>

namespace Corvane::Udp {

// Which of the two channels of a connection a datagram travels on (first byte of every datagram).
// The network runtime uses this same type; the values are the wire's.
enum class Channel : std::uint8_t {
    Reliable = 1,
    Unreliable = 2,
};

}  // namespace Corvane::Udp
