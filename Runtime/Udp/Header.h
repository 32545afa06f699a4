#pragma once
#include <cstdint>
#include <string>

namespace Corvane::Udp {

// First byte of every reliable message.
enum class Header : std::uint8_t {
    Handshake = 1,
    Ping = 2,
    Message = 3,
    Disconnect = 4,
};

// Name of a header value for log lines; unknown values print as their number.
std::string HeaderName(Header header);

}  // namespace Corvane::Udp
