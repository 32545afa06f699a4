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
    if (!hasTarget || now >= retargetAt) {
        hasTarget = ChooseTarget(client, at);
        retargetAt = now + retargetSeconds;
    }
    if (!hasTarget) return;
    const float left = std::hypot(target.x - at.x, target.z - at.z);
    if (left < 1e-4f) return;
    const float step = std::min(left, speed * deltaTime);
    transform->SetLocalPosition(
        Engine::Vector3(at.x + (target.x - at.x) / left * step, 0.0f, at.z + (target.z - at.z) / left * step));
    distance += step;
}

bool ArenaBot::ChooseTarget(Corvane::Net::ClientManager& client, const Engine::Vector3& at) {
    // The nearest item that no other player is nearer to, so that players spread over the floor
    // instead of all running for the same item; the nearest of all when every item is nearer to
    // someone else.
    std::vector<std::pair<std::uint32_t, Engine::Vector3>> others;
    std::vector<Engine::Vector3> items;
    for (const auto& [id, object] : client.spawns) {
        Engine::SceneObject* sceneObject = object ? object->sceneObject() : nullptr;
        if (!sceneObject) continue;
        if (id != ownId && sceneObject->GetComponent<ArenaPlayer>())
            others.emplace_back(id, sceneObject->transform()->position());
        else if (sceneObject->GetComponent<ArenaItem>())
            items.push_back(sceneObject->transform()->position());
    }
    bool found = false, bestMine = false;
    float bestDistance = 0;
    for (const Engine::Vector3& item : items) {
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
        if (!found || (mine && !bestMine) || (mine == bestMine && d < bestDistance)) {
            target = item;
            bestDistance = d;
            bestMine = mine;
            found = true;
        }
    }
    return found;
}

}  // namespace Game
