#include "Game/ArenaBot.h"

#include <cmath>
#include <vector>

#include "Game/ArenaItem.h"
#include "Game/ArenaPlayer.h"
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Transform.h>

namespace Game {

void ArenaBot::Update(Corvane::Net::ClientManager& client, double now, float deltaTime) {
    // The owned player, looked up again whenever the spawn table no longer has it.
    auto found = ownId ? client.spawns.find(ownId) : client.spawns.end();
    if (found == client.spawns.end()) {
        own = nullptr;
        ownId = 0;
        for (const auto& [id, object] : client.spawns)
            if (object && object->isOwner && object->sceneObject())
                if (auto* player = object->sceneObject()->GetComponent<ArenaPlayer>()) {
                    own = player;
                    ownId = id;
                    joinedAt = now;
                }
        if (!own) return;
    }
    // A moment after joining (the others' spawns have arrived by then), one hello.
    if (!said && now - joinedAt >= 0.5) {
        own->Say(greeting);
        said = true;
    }
    Engine::Transform* transform = own->transform();
    const Engine::Vector3 at = transform->localPosition();
    // The nearest item that no other player is nearer to, so that players spread over the floor
    // instead of all running for the same item; the nearest of all when every item is nearer to
    // someone else.
    std::vector<std::pair<std::uint32_t, Engine::Vector3>> others;
    for (const auto& [id, object] : client.spawns)
        if (id != ownId && object && object->sceneObject() && object->sceneObject()->GetComponent<ArenaPlayer>())
            others.emplace_back(id, object->sceneObject()->transform()->position());
    const Engine::Vector3* target = nullptr;
    Engine::Vector3 best;
    float bestDistance = 0;
    bool bestMine = false;
    for (const auto& [id, object] : client.spawns) {
        if (!object || !object->sceneObject() || !object->sceneObject()->GetComponent<ArenaItem>()) continue;
        const Engine::Vector3 item = object->sceneObject()->transform()->position();
        const float d = std::hypot(item.x - at.x, item.z - at.z);
        bool mine = true;
        // As near as another player counts as nearer for the later one: two players on one spot
        // then part instead of walking on together for good.
        constexpr float same = 0.05f;
        for (const auto& [otherId, other] : others) {
            const float theirs = std::hypot(item.x - other.x, item.z - other.z);
            if (theirs < d - same || (theirs <= d + same && otherId < ownId)) {
                mine = false;
                break;
            }
        }
        if (!target || (mine && !bestMine) || (mine == bestMine && d < bestDistance)) {
            best = item;
            bestDistance = d;
            bestMine = mine;
            target = &best;
        }
    }
    if (!target || bestDistance < 1e-4f) return;
    const float step = std::min(bestDistance, speed * deltaTime);
    transform->SetLocalPosition(Engine::Vector3(at.x + (best.x - at.x) / bestDistance * step, 0.0f,
                                                at.z + (best.z - at.z) / bestDistance * step));
    distance += step;
}

}  // namespace Game
