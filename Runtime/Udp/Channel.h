#pragma once
#include <cstdint>

namespace Corvane::Udp {

// Which of the two channels of a connection a datagram travels on (first byte of every datagram).
enum class Channel : std::uint8_t {
    Reliable = 1,
    Unreliable = 2,
};

}  // namespace Corvane::Udp
