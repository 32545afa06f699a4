#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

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
    // The server said goodbye before it delivered anything else: it turned this client away
    // because it holds as many clients as it accepts (the only goodbye a server gives at once).
    ServerFull,
};

// The enumerator's name ("Timeout", "DeadLink", ...).
const char* ToString(DisconnectReason reason);

// A session end as the disconnect line of the client or of the server names it, for programs
// that count session ends instead of printing each.
struct SessionEnd {
    DisconnectReason reason;
    bool server;  // the server's line (one of its clients), else a client's own session
    // Part of a normal run: a goodbye, this side stopping, or a client whose server is not there
    // (yet). The others are worth a user's look.
    [[nodiscard]] bool IsOrdinary() const {
        return reason == DisconnectReason::Goodbye || reason == DisconnectReason::Local ||
               (!server && reason == DisconnectReason::Refused);
    }
};

// Nothing for any other line.
std::optional<SessionEnd> ParseSessionEnd(std::string_view line);

}  // namespace Corvane::Udp
