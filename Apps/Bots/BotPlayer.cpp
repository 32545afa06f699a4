#include "Apps/Bots/BotPlayer.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Bots {

Engine::SceneObject* BotPlayer::RegisterTemplate() {
    Register();
    auto* model = Engine::SceneObject::Create("BotPlayerTemplate");
    model->SetActive(false);
    // The model carries only the identity that leads to the registered template; the full set of
    // components is built by the function in Register.
    model->AddComponent<Net::NetworkObject>()->assetId = AssetId;
    return model;
}

void BotPlayer::Register() {
    Net::NetworkTemplates::Register(AssetId, [] {
        auto* go = Engine::SceneObject::Create("BotPlayer");
        // Kept inactive until the transform's direction and interval are set, so that the
        // components start with their final settings.
        go->SetActive(false);
        go->AddComponent<Net::NetworkObject>();
        auto* transform = go->AddComponent<Net::NetworkTransform>();
        transform->syncDirection = Net::SyncMode::ClientToServer;
        transform->sendIntervalMultiplier = 3;  // every 100 ms at 30 ticks per second
        go->AddComponent<BotPlayer>();
        go->SetActive(true);
        return go;
    });
}

Engine::Vector3 BotPlayer::RandomPoint() {
    // splitmix64: each player's own stream, from its seed.
    const auto next = [this] {
        std::uint64_t z = (walkState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;  // [0, 1)
    };
    const double x = (next() - 0.5) * worldSize;
    const double z = (next() - 0.5) * worldSize;
    return Engine::Vector3(static_cast<float>(x), 0.0f, static_cast<float>(z));
}

Engine::Vector3 BotPlayer::Walk(double now) {
    // The owning bot sets the seed once it finds its player, which may be after the first step:
    // a walk begun on the default seed starts over on the bot's own (else every bot of a process
    // would walk the same path).
    if (!walking || walkSeed != seed) {
        walking = true;
        walkSeed = seed;
        walkState = seed;
        position = RandomPoint();
        target = RandomPoint();
        lastWalk = now;
    }
    // A long stall is not a jump across the world.
    const double seconds = std::clamp(now - lastWalk, 0.0, 0.25);
    lastWalk = now;
    float step = static_cast<float>(walkSpeed * seconds);
    for (int turns = 0; turns < 4 && step > 0.0f; ++turns) {
        const Engine::Vector3 way = target - position;
        const float left = glm::length(way);
        if (left > step) {
            position += way * (step / left);
            break;
        }
        position = target;
        step -= left;
        target = RandomPoint();
    }
    return position;
}

void BotPlayer::OnStartServer() {
    if (worldSize <= 0) return;
    walkState = 0x9E3779B97F4A7C15ull * (static_cast<std::uint64_t>(objectId()) + 1);
    transform()->SetLocalPosition(RandomPoint());
    walkState = 0;
}

void BotPlayer::Update() {
    if (!isOwner() || isServer()) return;
    const double now = Net::TimeManager::localTime();
    if (worldSize > 0) {
        transform()->SetLocalPosition(Walk(now));
    } else {
        // A circle of its own: radius, speed and phase from the seed.
        const double radius = 2.0 + static_cast<double>(seed % 7);
        const double speed = 0.5 + static_cast<double>(seed % 5) * 0.1;
        const double phase = static_cast<double>(seed % 360) * 0.0174533;
        const double angle = phase + now * speed;
        transform()->SetLocalPosition(Engine::Vector3(static_cast<float>(radius * std::cos(angle)), 0.0f,
                                                      static_cast<float>(radius * std::sin(angle))));
    }
    if (now >= nextPing) {
        nextPing = now + 0.5;
        Ping(++sequence);
        ++pingsSent;
    }
}

// On the server, for the owner only: count it and tell everyone.
void BotPlayer::RpcMethodPing(std::int32_t value) {
    ++pingsReceived;
    Networkpings(pings + 1);
    Echo(value);
}

void BotPlayer::RpcMethodEcho(std::int32_t) { ++echoesReceived; }

}  // namespace Corvane::Bots
