#pragma once
// MatchState: the one match of the arena, a network singleton spawned by the server: the time
// left in whole seconds, the leader's name and, once the time is up, the winner. The server's
// Arena writes it; every client reads it (MatchState::Instance()).
#include <cstdint>
#include <string>

#include <corvane/net/objects/NetworkSingleton.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/objects/RpcMethod.h>

namespace Engine {
class SceneObject;
}

namespace Game {

class MatchState : public Corvane::Net::NetworkSingleton<MatchState> {
public:
    CORVANE_NETWORK_BEHAVIOUR(MatchState, "Game.MatchState")
    CORVANE_SYNC_VAR(std::int32_t, secondsLeft, 0)
    CORVANE_SYNC_VAR(std::string, leader)
    CORVANE_SYNC_VAR(std::string, winner)  // empty while the match runs

    static constexpr const char* AssetId = "MatchState";
    static void Register();
    [[nodiscard]] bool over() const { return !winner.empty(); }
};

}  // namespace Game
