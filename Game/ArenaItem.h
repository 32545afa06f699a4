#pragma once
// ArenaItem: an item lying in the arena, spawned by the server where it wants it (the spawn
// carries the position) and destroyed when a player picks it up. Which row of the table
// "ItemDataTable" it is travels as a sync var; what it is worth comes from that row.
#include <cstdint>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/objects/RpcMethod.h>

namespace Engine {
class SceneObject;
}

namespace Game {

class ArenaItem : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(ArenaItem, "Game.ArenaItem")
    CORVANE_SYNC_VAR(std::int32_t, itemId, 0)  // the row's id

    static constexpr const char* AssetId = "ArenaItem";
    static void Register();
};

}  // namespace Game
