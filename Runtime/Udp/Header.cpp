/*
 * Gives log lines a readable name for a message's first byte.
 */
#include <corvane/udp/Header.h>

namespace Corvane::Udp {

std::string HeaderName(Header header) {
    switch (header) {
        case Header::Handshake:
            return "Handshake";
        case Header::Ping:
            return "Ping";
        case Header::Message:
            return "Message";
        case Header::Disconnect:
            return "Disconnect";
    }
    // Reached by values outside the enum, since the switch has no default: 9 prints as "9".
    return std::to_string(static_cast<int>(header));
}

}  // namespace Corvane::Udp
