/*
 * Maps each reason to its enumerator's spelling through a switch that has no default case.
 */
#include "Udp/DisconnectReason.h"

namespace Corvane::Udp {

const char* ToString(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::Timeout:
            return "Timeout";
        case DisconnectReason::DeadLink:
            return "DeadLink";
        case DisconnectReason::QueueFull:
            return "QueueFull";
        case DisconnectReason::Goodbye:
            return "Goodbye";
        case DisconnectReason::Refused:
            return "Refused";
        case DisconnectReason::Replaced:
            return "Replaced";
        case DisconnectReason::Local:
            return "Local";
    }
    // Reached when the byte holds no listed enumerator, such as 200 cast to the enum.
    return "Unknown";
}

}  // namespace Corvane::Udp
