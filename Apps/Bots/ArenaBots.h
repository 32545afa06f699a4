#pragma once
// ArenaBots: corvane-bots --arena: bots that play the arena sample game against a server hosting
// it (corvane-game, also --dedicated): each bot is a client manager of its own (PlayerBot) whose
// player an ArenaBot walks to the items and says hello with. Exit code 0 when every bot got its
// player, walked, stayed connected and heard its own hello come back through the server.
#include <cstdint>
#include <string>

namespace Corvane::Apps {
class LogTally;
}

namespace Corvane::Bots {

int PlayArena(int count, std::int32_t tickRate, const std::string& host, std::uint16_t port, int perFrame,
              double seconds, Apps::LogTally& log);

}  // namespace Corvane::Bots
