#pragma once
#include <cstdint>

namespace Corvane::Udp {

// Why a session ended, as the client's and the server's disconnect callbacks report it and as
// the warning line of every disconnect names it.
enum class DisconnectReason : std::uint8_t {
    Timeout,    // nothing delivered for `Setting::timeout` ms
    DeadLink,   // one segment was transmitted `deadLink` times without an acknowledgement
    QueueFull,  // the other side could not keep up: too many segments buffered
    Goodbye,    // the other side said goodbye (a Disconnect message)
    Refused,    // the session could not start or its input was refused (bad handshake, socket error, ...)
    Replaced,   // a fresh handshake from the same address replaced a silent session
    Local,      // this side's owner ended it
};

// The enumerator's name ("Timeout", "DeadLink", ...).
const char* ToString(DisconnectReason reason);

}  // namespace Corvane::Udp
