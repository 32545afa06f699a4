/*
 * Installs a listener on the engine's log that sorts messages by level, counts warnings and
 * errors, keeps a few samples and prints what the caller asked for. Information lines and ordinary
 * session ends leave the listener early, before they reach the warning and error counters. The
 * destructor takes the listener out again.
 */
#include "Apps/Server/LogTally.h"

#include <algorithm>
#include <cstdio>

#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/Log.h>
#include <corvane/udp/DisconnectReason.h>

namespace Corvane::Apps {

namespace {
constexpr std::size_t KEPT_LINES = 8;
}

LogTally::LogTally(bool echo, bool verbose) {
    Engine::Log::SetEcho(false);
    Net::NetworkTransport::RouteLibraryLog();
    token = Engine::Log::AddListener(
        [this, echo, verbose](const std::string& message, const std::string&, Engine::LogLevel level) {
            if (level == Engine::LogLevel::Info) {
                if (verbose) std::fprintf(stdout, "%s\n", message.c_str());
                return;
            }
            const bool warning = level == Engine::LogLevel::Warning;
            // Bots in one process each hold a copy of a network singleton, which gives way to the
            // server's with a warning: expected with many clients in a process, so counted apart.
            if (warning && message.ends_with("单例重复！")) {
                ++singletonCopies;
                return;
            }
            // A session end that is not ordinary goes on below, so it is counted both by reason
            // and as a warning.
            if (const auto end = warning ? Udp::ParseSessionEnd(message) : std::nullopt) {
                ++ends[Udp::ToString(end->reason)];
                if (end->IsOrdinary()) return;
            }
            ++(warning ? warningCount : errorCount);
            const std::string line = (warning ? "warning: " : "error: ") + message;
            // Repeats are still counted and printed; they just take no second place among the
            // eight kept lines.
            if (lines.size() < KEPT_LINES && std::find(lines.begin(), lines.end(), line) == lines.end())
                lines.push_back(line);
            if (warning ? verbose : echo) std::fprintf(stderr, "%s\n", line.c_str());
        });
}

std::string LogTally::SessionEndsText() const {
    std::string text;
    for (const auto& [reason, count] : ends) text += " " + reason + " " + std::to_string(count);
    return text.empty() ? " none" : text;
}

LogTally::~LogTally() {
    // The listener writes through this object's address, so it must be gone before the members are
    // destroyed.
    Engine::Log::RemoveListener(token);
    Engine::Log::SetEcho(true);
}

}  // namespace Corvane::Apps
