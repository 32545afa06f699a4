#include "Game/ArenaPlayer.h"

#include <cmath>

#include "Game/NetworkTemplate.h"
#include <corvane/net/session/ClientLog.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Transform.h>

#include <corvane/framework/CoreKit/AudioManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>

namespace Game {

void ArenaPlayer::Register() {
    RegisterNetworkTemplate<Corvane::Net::NetworkTransform, ArenaPlayer>(AssetId, [](Engine::SceneObject& go) {
        auto* transform = go.GetComponent<Corvane::Net::NetworkTransform>();
        transform->syncDirection = Corvane::Net::SyncMode::ClientToServer;
        transform->sendIntervalMultiplier = 3;  // 10 positions a second at 30 ticks
    });
}

Engine::SceneObject* ArenaPlayer::RegisterTemplate() {
    Register();
    auto* model = Engine::SceneObject::Create("ArenaPlayerTemplate");
    model->SetActive(false);
    model->AddComponent<Corvane::Net::NetworkObject>()->assetId = AssetId;
    return model;
}

// Each player starts at its own place, spread over a disc of the floor: players who all started
// in the middle would walk the same path to the same items, one on top of the other, and on a
// large floor under interest management each would see every other one. The radius goes as the
// square root of a low-discrepancy sequence, so the disc fills evenly whatever the player count.
void ArenaPlayer::OnStartServer() {
    NetworkplayerName("Player " + std::to_string(objectId()));
    constexpr float goldenAngle = 2.39996323f;
    constexpr double goldenFraction = 0.6180339887498949;
    const double u = std::fmod(goldenFraction * objectId(), 1.0);
    const float radius = startRadius * static_cast<float>(std::sqrt(0.1 + 0.9 * u));
    const float angle = goldenAngle * static_cast<float>(objectId());
    transform()->SetLocalPosition(Engine::Vector3(radius * std::cos(angle), 0.0f, radius * std::sin(angle)));
}

// On the server, from the owner only (the registry checks it). Lines are cut to a chat line's
// length so that one client cannot make the server send everyone a megabyte.
void ArenaPlayer::RpcMethodSay(std::string text) {
    if (!chatBudget.Take(Engine::Time::realTimeAsDouble(), chatLinesPerSecond)) {
        ++chatDropped;
        Corvane::Net::ClientLog::Warning(Corvane::Net::ClientLogKind::OverBudget, [&] {
            return playerName + " says more than " + std::to_string(static_cast<int>(chatLinesPerSecond)) +
                   " chat lines a second: line dropped";
        });
        return;
    }
    constexpr std::size_t longest = 200;
    if (text.size() > longest) {
        // Cut where a character starts: half a character is not UTF-8, and the line would fail
        // to go out (dropping its sender with it).
        std::size_t end = longest;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text.resize(end);
    }
    ++callsRun;
    ++chatReceived;
    Chat(playerName, text);
}

void ArenaPlayer::RpcMethodChat(std::string from, std::string text) {
    ++callsRun;
    chatHeard.push_back(from + ": " + text);
}

void ArenaPlayer::RpcMethodPicked(std::int32_t, std::string) {
    ++callsRun;
    ++pickupsHeard;
    if (playSounds && isOwner())
        if (auto* audio = Corvane::GlobalManager::Audio()) audio->PlayOnce(PickupSound);
}

}  // namespace Game
