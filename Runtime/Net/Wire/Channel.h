#pragma once
// Channel: the transport channel a message travels on. No 0; the UDP layer uses the same values.
#include <cstdint>

namespace Corvane::Net {

enum class Channel : std::uint8_t { Reliable = 1, Unreliable = 2 };

}  // namespace Corvane::Net
