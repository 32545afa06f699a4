// Network contexts: a server and three clients as four contexts of one process, over real
// loopback UDP, with no network manager and no default context at any time. Each context has
// its own transport, settings and spawn tables; a spawned object's sync var and client call
// reach every client's own copy, and each copy answers to its own client's context.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/FrameLoop.h>
#include "Tests/Net/ObjectFixture.h"

namespace {

using namespace Corvane::Net;

NetworkTransport* MakeTransport(const std::string& name) {
    auto* go = Engine::SceneObject::Create(name);
    go->SetActive(false);  // the transport reads its tuning when it is created
    auto* udp = go->AddComponent<NetworkTransport>();
    udp->sendBufferSize = 256 * 1024;
    udp->receiveBufferSize = 256 * 1024;
    udp->bindAddress = "127.0.0.1";
    udp->address = "127.0.0.1";
    udp->port = 0;
    go->SetActive(true);
    return udp;
}

bool NoDefault() { return NetworkManager::Instance() == nullptr && NetContext::Default() == nullptr; }

}  // namespace

class NetContextTest : public ObjectTest {};

TEST_F(NetContextTest, AServerAndThreeClientsRunAsFourContextsWithoutAnyGlobal) {
    ASSERT_TRUE(NoDefault());
    NetworkTransport* serverUdp = MakeTransport("ServerTransport");
    std::array<NetworkTransport*, 3> clientUdp{MakeTransport("Client0"), MakeTransport("Client1"),
                                               MakeTransport("Client2")};
    {
        NetContext server(serverUdp, 30);
        ServerManager& half = server.AddServer();
        half.StartServer(true);
        ASSERT_TRUE(half.isActive);
        ASSERT_NE(serverUdp->boundPort(), 0);

        std::array<std::unique_ptr<NetContext>, 3> clients;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            clients[i] = std::make_unique<NetContext>(clientUdp[i], 30);
            clientUdp[i]->port = serverUdp->boundPort();
            clients[i]->AddClient().StartClient(std::nullopt);
        }
        bool untouched = true;
        const auto until = [&](const std::function<bool()>& done) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end) {
                server.EarlyUpdate();
                for (auto& client : clients) client->EarlyUpdate();
                Engine::FrameLoop::RunFrame();
                server.AfterUpdate();
                for (auto& client : clients) client->AfterUpdate();
                untouched = untouched && NoDefault();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (done()) return true;
            }
            return false;
        };

        ASSERT_TRUE(until([&] {
            if (half.clients.size() != clients.size() || !half.isReady()) return false;
            for (auto& client : clients)
                if (client->client()->state != ConnectState::Connected || !client->client()->isReady) return false;
            return true;
        }));

        Engine::SceneObject* made = NetworkTemplates::Instantiate("Player");
        ASSERT_NE(made, nullptr);
        half.Spawn(made);
        NetworkObject* object = made->GetComponent<NetworkObject>();
        ASSERT_NE(object->objectId, 0u);
        EXPECT_EQ(object->context, &server);
        EXPECT_EQ(server.serverSpawns().at(object->objectId), object);
        auto* player = made->GetComponent<ObjectTests::TestPlayer>();
        player->Networkscore(7);
        player->Told("to all", 3);

        const auto copyOf = [&](NetContext& client) -> ObjectTests::TestPlayer* {
            NetworkObject* copy = client.ClientSpawned(object->objectId);
            return copy ? copy->sceneObject()->GetComponent<ObjectTests::TestPlayer>() : nullptr;
        };
        ASSERT_TRUE(until([&] {
            for (auto& client : clients) {
                const ObjectTests::TestPlayer* copy = copyOf(*client);
                if (!copy || copy->score != 7 || copy->told.empty()) return false;
            }
            return true;
        }));
        for (std::size_t i = 0; i < clients.size(); ++i) {
            SCOPED_TRACE("client " + std::to_string(i));
            ObjectTests::TestPlayer* copy = copyOf(*clients[i]);
            EXPECT_NE(copy, player);
            EXPECT_EQ(copy->object->context, clients[i].get());
            EXPECT_EQ(copy->clientManager(), clients[i]->client());
            EXPECT_EQ(copy->told, (std::vector<std::pair<std::string, std::int32_t>>{{"to all", 3}}));
            EXPECT_FALSE(copy->isServer());
            for (std::size_t j = 0; j < clients.size(); ++j)
                if (j != i) EXPECT_NE(copyOf(*clients[j]), copy) << "two clients share one copy";
        }
        // The server's own object is never a client's.
        EXPECT_TRUE(player->told.empty());
        EXPECT_EQ(player->clientManager(), nullptr);
        EXPECT_TRUE(untouched) << "a network manager or a default context appeared during the session";
        // The statics read the default context: there is none, so they answer nothing.
        EXPECT_EQ(NetworkManager::Server(), nullptr);
        EXPECT_EQ(NetworkManager::Mode(), NetworkMode::None);
        EXPECT_EQ(TimeManager::fixedTime(), 0);
    }
    // The contexts stopped their halves on the way out; nothing names them any more.
    for (NetworkObject* left : NetworkObject::All()) EXPECT_EQ(left->context, nullptr);
    EXPECT_TRUE(NoDefault());
    Engine::Object::Destroy(serverUdp->sceneObject());
    for (NetworkTransport* udp : clientUdp) Engine::Object::Destroy(udp->sceneObject());
}
