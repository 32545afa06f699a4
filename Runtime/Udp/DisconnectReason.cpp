/*
 * Converts a session's end reason to the word used in log lines and recovers it from a finished
 * disconnect line. Parsing compares against the words the first function produces, so a new reason
 * needs both a case there and an entry in the parser's list.
 */
#include <corvane/udp/DisconnectReason.h>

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
        case DisconnectReason::ServerFull:
            return "ServerFull";
    }
    return "Unknown";
}

std::optional<SessionEnd> ParseSessionEnd(std::string_view line) {
    // The two lines: "客户端断开连接，原因：R" (client) and "客户端 ID 断开连接，原因：R" (server).
    const std::string_view client = "客户端", ended = "断开连接，原因：";
    if (line.substr(0, client.size()) != client) return std::nullopt;
    const auto at = line.find(ended);
    if (at == std::string_view::npos) return std::nullopt;
    // The rest of the line must equal a reason's name exactly; trailing text, or "Unknown", yields
    // nothing.
    const std::string_view name = line.substr(at + ended.size());
    // The marker directly after the prefix means a client's own line; an ID in between moves it
    // further on, which makes `server` true.
    for (const auto reason :
         {DisconnectReason::Timeout, DisconnectReason::DeadLink, DisconnectReason::QueueFull, DisconnectReason::Goodbye,
          DisconnectReason::Refused, DisconnectReason::Replaced, DisconnectReason::Local, DisconnectReason::ServerFull})
        if (name == ToString(reason)) return SessionEnd{reason, at != client.size()};
    return std::nullopt;
}

}  // namespace Corvane::Udp
