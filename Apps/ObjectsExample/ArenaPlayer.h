#pragma once
// ArenaPlayer: the example player behaviour of the README. The server keeps the score (a sync
// var with a change hook), the owning client reports hits (a server RPC) and the server cheers
// every client (a client RPC).
#include <cstdint>
#include <string>
#include <vector>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/objects/RpcMethod.h>

namespace Game {

class ArenaPlayer : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(ArenaPlayer, "Game.ArenaPlayer")
    CORVANE_SYNC_VAR_HOOK(std::int32_t, score, OnScoreChanged, 0)  // server → clients
    CORVANE_SERVER_RPC(Hit, std::int32_t)   // owning client → server
    CORVANE_CLIENT_RPC(Cheer, std::string)  // server → every ready client

    void OnScoreChanged(std::int32_t old, std::int32_t now);
    std::vector<std::string> heard;  // what this copy printed, for the check at the end
};

}  // namespace Game
