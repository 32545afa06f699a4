#include "Apps/Bots/PlayerBot.h"

#include "Apps/Bots/BotPlayer.h"
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Bots {

PlayerBot::PlayerBot(int index, std::int32_t tickRate, std::uint64_t seed) : seed(seed) {
    auto* object = Engine::SceneObject::Create("PlayerBot" + std::to_string(index));
    object->SetActive(false);
    auto* transport = object->AddComponent<Net::NetworkTransport>();
    transport->sendBufferSize = 256 * 1024;
    transport->receiveBufferSize = 1024 * 1024;
    object->SetActive(true);
    udp = transport;
    context = std::make_unique<Net::NetContext>(transport, tickRate);
    manager = &context->AddClient();
    // The transport's reason is valid only inside its disconnect report.
    transport->OnClientDisconnected.Add(Engine::Delegate<>(transport, [this] {
        if (Net::NetworkTransport* t = udp.get()) endReason = std::string(t->disconnectReason());
    }));
}

PlayerBot::~PlayerBot() {
    context.reset();  // stops the client and destroys its manager
    if (Net::NetworkTransport* transport = udp.get()) {
        transport->OnClientConnected.Clear();
        transport->OnClientDisconnected.Clear();
        transport->OnClientReceive.Clear();
        Engine::Object::Destroy(transport->sceneObject());
    }
}

void PlayerBot::Connect(const std::string& host, std::uint16_t port) {
    Net::NetworkTransport* transport = udp.get();
    if (!transport || !manager) return;
    transport->address = host;
    transport->port = port;
    endReason.clear();  // a new try: an earlier refusal is over
    manager->StartClient(std::nullopt);
}

void PlayerBot::Disconnect() {
    if (Net::ClientManager* m = manager.get(); m && m->isActive()) m->StopClient();
}

void PlayerBot::EarlyUpdate() {
    if (Net::ClientManager* m = manager.get()) m->EarlyUpdate();
}

void PlayerBot::AfterUpdate() {
    Net::ClientManager* m = manager.get();
    if (!m) return;
    // Runs until the owned player has appeared, then never again.
    if (!seeded)
        for (const auto& [id, object] : m->spawns)
            if (object->isOwner)
                if (auto* player = object->sceneObject()->GetComponent<BotPlayer>()) {
                    player->seed = seed;
                    seeded = true;
                }
    m->AfterUpdate();
}

bool PlayerBot::connected() const {
    const Net::ClientManager* m = manager.get();
    return m && m->state == Net::ConnectState::Connected;
}

bool PlayerBot::connecting() const {
    const Net::ClientManager* m = manager.get();
    return m && (m->state == Net::ConnectState::Connected || m->state == Net::ConnectState::Connecting);
}

bool PlayerBot::ready() const {
    const Net::ClientManager* m = manager.get();
    // connected() is false without a manager, so m is not dereferenced when null.
    return connected() && m->isReady && seeded;
}

std::size_t PlayerBot::objects() const {
    const Net::ClientManager* m = manager.get();
    return m ? m->spawns.size() : 0;
}

}  // namespace Corvane::Bots
