#pragma once
#include <cstdint>
#include <span>

namespace Corvane::Udp {

// A view over bytes owned by someone else. A segment handed out by this library is valid only
// until the next receive of the object that produced it or until the callback returns.
using ByteSegment = std::span<const std::uint8_t>;

}  // namespace Corvane::Udp
