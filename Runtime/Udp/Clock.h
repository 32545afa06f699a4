#pragma once
#include <cstdint>
#include <functional>

namespace Corvane::Udp {

// Milliseconds of a monotonic clock, handed to a client, a server or a peer so that tests and
// programs drive time themselves. Empty: the steady clock (Helper::SteadyMs).
using Clock = std::function<std::uint64_t()>;

}  // namespace Corvane::Udp
