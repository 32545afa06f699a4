#pragma once
// Networked-object sessions over real loopback sockets: the network manager of the process as
// server (or host) and any number of clients, each a client manager of its own with its own UDP
// transport, all driven by one frame loop. A player behaviour with a sync var and the three
// kinds of remote call, and the "Player" template that carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/objects/RpcMethod.h>
#include <corvane/platform/DataObject.h>
#include "Tests/Net/Support/SessionFixture.h"

namespace ObjectTests {

/// A player: a score the server keeps, a message the owner sends, answers from the server.
class TestPlayer : public Corvane::Net::NetworkBehaviour,
                   public Corvane::Interface::IStartServer,
                   public Corvane::Interface::IStopServer,
                   public Corvane::Interface::IStartClient,
                   public Corvane::Interface::IStopClient,
                   public Corvane::Interface::IStartAuthority {
public:
    CORVANE_NETWORK_BEHAVIOUR(TestPlayer, "ObjectTests.TestPlayer")
    CORVANE_SYNC_VAR_HOOK(std::int32_t, score, OnScore, 0)
    CORVANE_SYNC_VAR(std::string, title)

    CORVANE_SERVER_RPC(Shout, std::string)
    CORVANE_CLIENT_RPC(Told, std::string, std::int32_t)
    CORVANE_TARGET_RPC(Whisper, std::int32_t)

    void OnScore(std::int32_t old, std::int32_t now) { hooks.push_back({old, now}); }
    void OnStartServer() override { ++startServer; }
    void OnStopServer() override { ++stopServer; }
    void OnStartClient() override { ++startClient; }
    void OnStopClient() override { ++stopClient; }
    void OnStartAuthority() override { ++startAuthority; }

    std::vector<std::pair<std::int32_t, std::int32_t>> hooks;
    std::vector<std::string> shouts;
    std::vector<std::pair<std::string, std::int32_t>> told;
    std::vector<std::int32_t> whispers;
    int startServer = 0, stopServer = 0, startClient = 0, stopClient = 0, startAuthority = 0;
};

inline void TestPlayer::RpcMethodShout(std::string text) { shouts.push_back(std::move(text)); }
inline void TestPlayer::RpcMethodTold(std::string text, std::int32_t count) {
    told.emplace_back(std::move(text), count);
}
inline void TestPlayer::RpcMethodWhisper(std::int32_t secret) { whispers.push_back(secret); }

/// A scene object with a NetworkObject and the given behaviours, built inactive so the object's
/// creation step sees every behaviour, then activated.
template <class... B>
Engine::SceneObject* MakeNetworked(const std::string& name, std::uint64_t sceneId = 0) {
    auto* go = Engine::SceneObject::Create(name);
    go->SetActive(false);
    go->AddComponent<Corvane::Net::NetworkObject>()->sceneId = sceneId;
    (go->AddComponent<B>(), ...);
    go->SetActive(true);
    return go;
}

/// One client: its own transport on its own scene object and a network context of its own with
/// a client manager.
class TestClient {
public:
    explicit TestClient(int index, std::int32_t tickRate = 30) {
        auto* go = Engine::SceneObject::Create("Client" + std::to_string(index));
        go->SurviveSceneChanges();  // as the network manager's own transport does
        go->SetActive(false);
        auto* udp = go->AddComponent<Corvane::Net::NetworkTransport>();
        udp->sendBufferSize = 256 * 1024;
        udp->receiveBufferSize = 256 * 1024;
        go->SetActive(true);
        transport = udp;
        context = std::make_unique<Corvane::Net::NetContext>(udp, tickRate);
        manager = &context->AddClient();
    }
    ~TestClient() {
        context.reset();  // stops the client and destroys its manager
        if (auto* udp = transport.get()) {
            udp->OnClientConnected.Clear();
            udp->OnClientDisconnected.Clear();
            udp->OnClientReceive.Clear();
            Engine::Object::Destroy(udp->sceneObject());
        }
    }

    void Connect(std::uint16_t port) {
        transport->address = "127.0.0.1";
        transport->port = port;
        manager->StartClient(std::nullopt);
    }
    void EarlyUpdate() {
        if (manager) manager->EarlyUpdate();
    }
    void AfterUpdate() {
        if (manager) manager->AfterUpdate();
    }
    [[nodiscard]] bool ready() const {
        return manager->state == Corvane::Net::ConnectState::Connected && manager->isReady;
    }
    /// The player behaviour of object `id` on this client, or none.
    [[nodiscard]] TestPlayer* Player(std::uint32_t id) const {
        const auto found = manager->spawns.find(id);
        if (found == manager->spawns.end()) return nullptr;
        return found->second->sceneObject()->GetComponent<TestPlayer>();
    }
    /// The player this client owns, or none.
    [[nodiscard]] TestPlayer* Own() const {
        for (const auto& [id, object] : manager->spawns)
            if (object->isOwner) return object->sceneObject()->GetComponent<TestPlayer>();
        return nullptr;
    }

    Engine::Handle<Corvane::Net::NetworkTransport> transport;
    std::unique_ptr<Corvane::Net::NetContext> context;
    Engine::Handle<Corvane::Net::ClientManager> manager;
};

}  // namespace ObjectTests

class ObjectTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        Corvane::Net::NetworkTemplates::Register("Player", [] {
            auto* go = ObjectTests::MakeNetworked<ObjectTests::TestPlayer>("Player");
            return go;
        });
    }
    void TearDown() override {
        clients.clear();
        SessionTest::TearDown();
    }

    /// A server-mode network manager whose player template is "Player".
    void StartServer(std::int32_t tickRate = 30) {
        Build(tickRate);
        auto* model = Engine::SceneObject::Create("PlayerTemplate");
        model->SurviveSceneChanges();  // a template outlives the scenes
        model->SetActive(false);
        model->AddComponent<Corvane::Net::NetworkObject>()->assetId = "Player";
        network->player = model;
        network->StartServer();
    }

    /// A server whose player template is "Walker" (a TestPlayer with a network transform that
    /// `configure` tunes), and two clients that both see both players: the first client's own
    /// walker (null when it never arrived).
    ObjectTests::TestPlayer* StartWalkers(std::function<void(Corvane::Net::NetworkTransform&)> configure) {
        Corvane::Net::NetworkTemplates::Register("Walker", [configure] {
            auto* go = ObjectTests::MakeNetworked<ObjectTests::TestPlayer, Corvane::Net::NetworkTransform>("Walker");
            configure(*go->GetComponent<Corvane::Net::NetworkTransform>());
            return go;
        });
        StartServer();
        network->player->GetComponent<Corvane::Net::NetworkObject>()->assetId = "Walker";
        for (int i = 0; i < 2; ++i) Join();
        const bool arrived = Until([&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->manager->spawns.size() == 2; });
        });
        return arrived ? clients[0]->Own() : nullptr;
    }

    ObjectTests::TestClient& AddClient() {
        clients.push_back(std::make_unique<ObjectTests::TestClient>(static_cast<int>(clients.size())));
        return *clients.back();
    }
    ObjectTests::TestClient& Join() {
        auto& client = AddClient();
        client.Connect(ServerPort());
        return client;
    }

    void Step() {
        for (auto& client : clients) client->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& client : clients) client->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool Until(const std::function<bool()>& done, double seconds = 10.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Step();
            if (done()) return true;
        }
        return false;
    }
    void For(double seconds) {
        Until([] { return false; }, seconds);
    }

    /// The server's player object owned by `client` (by the connection's id), or none.
    Corvane::Net::NetworkObject* ServerPlayerOf(const ObjectTests::TestClient& client) const {
        const ObjectTests::TestPlayer* own = client.Own();
        if (!own) return nullptr;
        const auto found = network->server->spawns.find(own->objectId());
        return found == network->server->spawns.end() ? nullptr : found->second.get();
    }

    std::vector<std::unique_ptr<ObjectTests::TestClient>> clients;
};
