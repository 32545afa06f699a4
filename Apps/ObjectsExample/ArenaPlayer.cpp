#include "ArenaPlayer.h"

#include <cstdio>

namespace Game {

// Runs on the server, for the client that owns this player only.
void ArenaPlayer::RpcMethodHit(std::int32_t points) {
    Networkscore(score + points);
    Cheer("+" + std::to_string(points) + " for player " + std::to_string(objectId()));
}

// Runs on every ready client.
void ArenaPlayer::RpcMethodCheer(std::string text) {
    heard.push_back("cheer " + text);
    std::printf("client: cheer %s\n", text.c_str());
}

// Runs where the new score arrives (and on a host, where it is set).
void ArenaPlayer::OnScoreChanged(std::int32_t old, std::int32_t now) {
    heard.push_back("score " + std::to_string(old) + " -> " + std::to_string(now));
    std::printf("client: score %d -> %d\n", old, now);
}

}  // namespace Game
