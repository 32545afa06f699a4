// Network contexts: a server and three clients as four contexts of one process, over real
// loopback UDP, with no network manager and no default context at any time. Each context has
// its own transport, settings and spawn tables; a spawned object's sync var and client call
// reach every client's own copy, and each copy answers to its own client's context. An object
// reference in a sync var or a call argument resolves in the session whose bytes carry it: to
// each client's own copy, to the server's object on the server, also beside a default context.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/objects/SceneReferences.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/FrameLoop.h>
#include "Tests/Net/Support/ObjectFixture.h"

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

// A plain sync var of a reference type: its value travels through the reference codecs.
using TransformReference = Engine::Transform*;

/// Points at other objects: a sync var and call arguments that carry object references.
class TestPointer : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(TestPointer, "NetContextTests.TestPointer")
    CORVANE_SYNC_VAR(TransformReference, target)
    CORVANE_CLIENT_RPC(Aimed, NetworkObject*, Engine::Transform*)
    CORVANE_SERVER_RPC(Picked, NetworkObject*)

    std::vector<std::pair<NetworkObject*, Engine::Transform*>> aimed;
    std::vector<NetworkObject*> picked;
    int calls = 0;
};

void TestPointer::RpcMethodAimed(NetworkObject* player, Engine::Transform* where) {
    aimed.emplace_back(player, where);
    ++calls;
}
void TestPointer::RpcMethodPicked(NetworkObject* object) {
    picked.push_back(object);
    ++calls;
}

/// The behaviour of type B on the object `objectId` names in a context's client half, or none.
template <class B>
B* ClientCopy(const NetContext& context, std::uint32_t objectId) {
    NetworkObject* copy = context.ClientSpawned(objectId);
    return copy ? copy->sceneObject()->GetComponent<B>() : nullptr;
}

/// Spawns a pointer at `player` (owned by `owner`); returns the server's pointer.
TestPointer* SpawnPointerAt(ServerManager& server, ObjectTests::TestPlayer& player, NetworkClient* owner) {
    Engine::SceneObject* made = NetworkTemplates::Instantiate("ReferencePointer");
    auto* pointer = made->GetComponent<TestPointer>();
    pointer->Networktarget(player.sceneObject()->transform());
    server.Spawn(made, owner);
    return pointer;
}

/// Each client's pointer resolved the player to that client's own copy of it.
void ExpectOwnCopies(const std::vector<const NetContext*>& clients, std::uint32_t pointerId,
                     std::uint32_t playerId) {
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE("client " + std::to_string(i));
        const auto* pointer = ClientCopy<TestPointer>(*clients[i], pointerId);
        auto* player = ClientCopy<ObjectTests::TestPlayer>(*clients[i], playerId);
        ASSERT_NE(pointer, nullptr);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(pointer->target, player->sceneObject()->transform()) << "the sync var resolved against another table";
        ASSERT_EQ(pointer->aimed.size(), 1u);
        EXPECT_EQ(pointer->aimed[0].first, player->object) << "the call argument resolved against another table";
        EXPECT_EQ(pointer->aimed[0].second, player->sceneObject()->transform());
    }
}

}  // namespace

class NetContextTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        NetworkTemplates::Register("ReferencePointer", [] { return ObjectTests::MakeNetworked<TestPointer>("ReferencePointer"); });
    }
};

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

        // References: the pointer's sync var and call carry the player's id; each client resolves
        // it among its own copies, and the server resolves the owner's call among its objects.
        NetworkClient* owner = half.clients.begin()->second.get();
        TestPointer* pointer = SpawnPointerAt(half, *player, owner);
        const std::uint32_t pointerId = pointer->objectId();
        const auto pointersSee = [&](int calls) {
            for (auto& client : clients) {
                const auto* copy = ClientCopy<TestPointer>(*client, pointerId);
                if (!copy || copy->calls < calls) return false;
            }
            return true;
        };
        ASSERT_TRUE(until([&] { return pointersSee(0); }));
        pointer->Aimed(object, made->transform());
        ASSERT_TRUE(until([&] { return pointersSee(1); }));
        ExpectOwnCopies({clients[0].get(), clients[1].get(), clients[2].get()}, pointerId, object->objectId);
        TestPointer* owned = nullptr;
        NetContext* ownerContext = nullptr;
        for (auto& client : clients) {
            auto* copy = ClientCopy<TestPointer>(*client, pointerId);
            if (copy->object->isOwner) {
                owned = copy;
                ownerContext = client.get();
            }
        }
        ASSERT_NE(owned, nullptr);
        owned->Picked(ClientCopy<ObjectTests::TestPlayer>(*ownerContext, object->objectId)->object);
        ASSERT_TRUE(until([&] { return !pointer->picked.empty(); }));
        EXPECT_EQ(pointer->picked, std::vector<NetworkObject*>{object});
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

// Beside the process's default context (the network manager as server), a client context of its
// own still resolves references among its own copies, not the default context's objects.
TEST_F(NetContextTest, ReferencesResolveInTheirOwnContextBesideTheDefaultOne) {
    StartServer();
    ObjectTests::TestClient& first = Join();
    ObjectTests::TestClient& second = Join();
    ASSERT_TRUE(Until([&] { return first.ready() && second.ready(); }));
    ServerManager& server = *network->server;

    Engine::SceneObject* made = NetworkTemplates::Instantiate("Player");
    server.Spawn(made);
    auto* player = made->GetComponent<ObjectTests::TestPlayer>();
    TestPointer* pointer = SpawnPointerAt(server, *player, nullptr);
    const std::uint32_t pointerId = pointer->objectId();
    const auto pointersSee = [&](int calls) {
        const auto* one = ClientCopy<TestPointer>(*first.context, pointerId);
        const auto* two = ClientCopy<TestPointer>(*second.context, pointerId);
        return one && two && one->calls >= calls && two->calls >= calls;
    };
    ASSERT_TRUE(Until([&] { return pointersSee(0); }));
    pointer->Aimed(player->object, made->transform());
    ASSERT_TRUE(Until([&] { return pointersSee(1); }));
    ExpectOwnCopies({first.context.get(), second.context.get()}, pointerId, player->objectId());
}

// A call made right after a spawn, with the network manager as server, reaches every client the
// server already counts as ready (a client that gets ready later gets the spawn's state but not
// calls made before it): with object-reference arguments and without.
TEST_F(NetContextTest, ACallRightAfterASpawnReachesEveryReadyClientOfTheDefaultServer) {
    StartServer();
    ObjectTests::TestClient& first = Join();
    ObjectTests::TestClient& second = Join();
    ServerManager& server = *network->server;
    // Ready on the server's side: a client's own flag is set before its message arrives.
    ASSERT_TRUE(Until([&] {
        if (!first.ready() || !second.ready() || server.clients.size() != 2) return false;
        for (const auto& [id, connection] : server.clients)
            if (!connection->isReady) return false;
        return true;
    }));

    Engine::SceneObject* made = NetworkTemplates::Instantiate("Player");
    server.Spawn(made);
    auto* player = made->GetComponent<ObjectTests::TestPlayer>();
    player->Told("at once", 5);
    TestPointer* pointer = SpawnPointerAt(server, *player, nullptr);
    pointer->Aimed(player->object, made->transform());
    const std::uint32_t pointerId = pointer->objectId();
    const auto arrived = [&] {
        for (const auto* client : {&first, &second}) {
            const auto* copy = ClientCopy<TestPointer>(*client->context, pointerId);
            const auto* told = ClientCopy<ObjectTests::TestPlayer>(*client->context, player->objectId());
            if (!copy || copy->calls < 1 || !told || told->told.empty()) return false;
        }
        return true;
    };
    ASSERT_TRUE(Until(arrived));
    for (const auto* client : {&first, &second})
        EXPECT_EQ(ClientCopy<ObjectTests::TestPlayer>(*client->context, player->objectId())->told,
                  (std::vector<std::pair<std::string, std::int32_t>>{{"at once", 5}}));
    ExpectOwnCopies({first.context.get(), second.context.get()}, pointerId, player->objectId());
}
