#include "Apps/Bots/BotPlayer.h"

#include <cmath>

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
    model->AddComponent<Net::NetworkObject>()->assetId = AssetId;
    return model;
}

void BotPlayer::Register() {
    Net::NetworkTemplates::Register(AssetId, [] {
        auto* go = Engine::SceneObject::Create("BotPlayer");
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

void BotPlayer::Update() {
    if (!isOwner() || isServer()) return;
    // A circle of its own: radius, speed and phase from the seed.
    const double now = Net::TimeManager::localTime();
    const double radius = 2.0 + static_cast<double>(seed % 7);
    const double speed = 0.5 + static_cast<double>(seed % 5) * 0.1;
    const double phase = static_cast<double>(seed % 360) * 0.0174533;
    const double angle = phase + now * speed;
    transform()->SetLocalPosition(Engine::Vector3(static_cast<float>(radius * std::cos(angle)), 0.0f,
                                                  static_cast<float>(radius * std::sin(angle))));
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
