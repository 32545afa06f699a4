// Networked objects over real loopback sockets: players spawned for every ready client, state
// for late joiners, despawn and destroy, sync vars both ways with only dirty behaviours on the
// wire, the three kinds of remote call and the ownership check, and host mode.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <corvane/net/session/ClientLog.h>
#include <corvane/net/session/NetworkClient.h>
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using ObjectTests::TestClient;
using ObjectTests::TestPlayer;

namespace {

bool AllSee(const std::vector<std::unique_ptr<TestClient>>& clients, std::size_t objects) {
    return std::all_of(clients.begin(), clients.end(),
                       [&](const auto& c) { return c->manager->spawns.size() == objects && c->Own(); });
}

/// A client-driven behaviour next to the player: the owner moves `steps`, everyone else follows.
class Stepper : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Stepper, "ObjectTests.Stepper")
    CORVANE_SYNC_VAR(std::int32_t, steps, 0)

    Stepper() { syncDirection = SyncMode::ClientToServer; }
};

/// Points at another network object.
class Pointer : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Pointer, "ObjectTests.Pointer")
    CORVANE_SYNC_VAR_OBJECT_HOOK(target, OnTarget)
    CORVANE_SYNC_VAR_SCENE_OBJECT(place)
    CORVANE_SYNC_VAR_BEHAVIOUR(TestPlayer, buddy)

    void OnTarget(NetworkObject*, NetworkObject* now) { seen.push_back(now); }
    std::vector<NetworkObject*> seen;
};

}  // namespace

TEST_F(ObjectTest, ReferenceSyncVarsResolveToTheClientsOwnCopies) {
    NetworkTemplates::Register("Pointer", [] { return ObjectTests::MakeNetworked<TestPlayer, Pointer>("Pointer"); });
    StartServer();
    network->player->GetComponent<NetworkObject>()->assetId = "Pointer";
    for (int i = 0; i < 2; ++i) Join();
    ASSERT_TRUE(Until([&] { return AllSee(clients, 2); }));
    NetworkObject* first = ServerPlayerOf(*clients[0]);
    NetworkObject* second = ServerPlayerOf(*clients[1]);
    auto* pointer = first->sceneObject()->GetComponent<Pointer>();
    pointer->Networktarget(second);
    EXPECT_EQ(pointer->targetNetId, second->objectId);
    auto* seenOnClient = clients[1]->Player(first->objectId)->sceneObject()->GetComponent<Pointer>();
    NetworkObject* localCopy = clients[1]->manager->spawns.at(second->objectId).get();
    ASSERT_TRUE(Until([&] { return seenOnClient->target == localCopy; }));
    EXPECT_EQ(seenOnClient->seen, (std::vector<NetworkObject*>{localCopy}));

    // A scene-object reference and a behaviour reference resolve to the client's copies too.
    pointer->Networkplace(second->sceneObject());
    pointer->Networkbuddy(second->sceneObject()->GetComponent<TestPlayer>());
    EXPECT_EQ(pointer->buddyNetId, NetworkValue(second->objectId, 0));
    ASSERT_TRUE(Until([&] {
        return seenOnClient->place == localCopy->sceneObject() &&
               seenOnClient->buddy == localCopy->sceneObject()->GetComponent<TestPlayer>();
    }));
    // Wire: bits 1 and 2 dirty, the object id, then object id and index.
    pointer->Networkplace(nullptr);
    pointer->Networkbuddy(nullptr);
    NetworkWriter record;
    pointer->SerializeSyncVars(record, false);
    EXPECT_EQ(NetTest::Hex(record), "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    // An object that is not spawned is stored as none, with the warning.
    auto* loose = ObjectTests::MakeNetworked<TestPlayer>("Loose");
    NetTest::LogRecorder log;
    pointer->Networktarget(loose->GetComponent<NetworkObject>());
    ASSERT_FALSE(log.lines.empty());  // from the equality test and again from the store
    for (const auto& line : log.lines) EXPECT_EQ(line.message, "设置网络变量的对象未生成。对象名称：Loose");
    EXPECT_EQ(pointer->targetNetId, 0u);
    ASSERT_TRUE(Until([&] { return seenOnClient->target == nullptr; }));
}

TEST_F(ObjectTest, SpawnsReachEveryReadyClientAndLateJoinersGetTheCurrentState) {
    StartServer();
    for (int i = 0; i < 3; ++i) Join();
    ASSERT_TRUE(Until([&] { return AllSee(clients, 3); }));
    ASSERT_EQ(network->server->spawns.size(), 3u);

    // Ids from 1; every client owns exactly its own player and sees the two others.
    std::set<std::uint32_t> ids;
    for (const auto& [id, object] : network->server->spawns) {
        ids.insert(id);
        EXPECT_TRUE(object->isServer);
        EXPECT_FALSE(object->isClient);  // no local client on a dedicated server
        EXPECT_EQ(object->sceneObject()->GetComponent<TestPlayer>()->startServer, 1);
    }
    EXPECT_EQ(ids, (std::set<std::uint32_t>{1, 2, 3}));
    for (const auto& client : clients) {
        int owned = 0;
        for (const auto& [id, object] : client->manager->spawns) {
            owned += object->isOwner ? 1 : 0;
            TestPlayer* player = object->sceneObject()->GetComponent<TestPlayer>();
            EXPECT_EQ(player->startClient, 1);
            EXPECT_EQ(player->startAuthority, object->isOwner ? 1 : 0);
            EXPECT_TRUE(object->isClient);
            EXPECT_FALSE(object->isServer);
        }
        EXPECT_EQ(owned, 1);
    }

    // The server changes one player's state; every client follows (and runs its hook once).
    NetworkObject* first = ServerPlayerOf(*clients[0]);
    ASSERT_NE(first, nullptr);
    auto* serverPlayer = first->sceneObject()->GetComponent<TestPlayer>();
    // Every state record the first client receives from now on, by object id.
    std::map<std::uint32_t, int> records;
    {
        auto& slot = clients[0]->manager->messages[NetworkMessage::Id<EntityMessage>];
        slot = [original = slot, &records](NetworkPeer* peer, NetworkReader& reader, Channel channel) {
            const std::int32_t at = reader.position;
            ++records[reader.ReadUInt()];
            reader.position = at;
            original(peer, reader, channel);
        };
    }
    serverPlayer->Networkscore(42);
    serverPlayer->Networktitle("captain");
    EXPECT_TRUE(serverPlayer->hooks.empty());  // a dedicated server does not run the hook
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(), [&](const auto& c) {
            const TestPlayer* p = c->Player(first->objectId);
            return p && p->score == 42 && p->title == "captain";
        });
    }));
    for (const auto& client : clients)
        EXPECT_EQ(client->Player(first->objectId)->hooks, (std::vector<std::pair<int, int>>{{0, 42}}));
    // Only the changed object's state went on the wire, once.
    For(0.3);
    EXPECT_EQ(records, (std::map<std::uint32_t, int>{{first->objectId, 1}}));

    // A late joiner gets the current state in its spawn messages, without a hook call for it.
    auto& late = Join();
    ASSERT_TRUE(Until([&] { return AllSee(clients, 4); }));
    const TestPlayer* seen = late.Player(first->objectId);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->score, 42);
    EXPECT_EQ(seen->title, "captain");

    // Despawn takes it from everyone (deactivated, reusable); destroy removes another everywhere.
    const std::uint32_t despawned = first->objectId;
    network->server->Despawn(*first);
    EXPECT_EQ(serverPlayer->stopServer, 1);
    EXPECT_FALSE(first->sceneObject()->selfActive());
    EXPECT_EQ(first->objectId, 0u);
    NetworkObject* second = ServerPlayerOf(*clients[1]);
    const std::uint32_t destroyed = second->objectId;
    network->server->Destroy(*second);
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(), [&](const auto& c) {
            return c->manager->spawns.count(despawned) == 0 && c->manager->spawns.count(destroyed) == 0;
        });
    }));
    EXPECT_EQ(network->server->spawns.size(), 2u);

    // Spawned again, the despawned object gets a new id and reaches everyone once more.
    network->server->Spawn(first->sceneObject(), nullptr);
    EXPECT_EQ(first->objectId, 5u);
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->Player(5) != nullptr; });
    }));
}

TEST_F(ObjectTest, ADisconnectingClientTakesExactlyItsOwnObjectsWithIt) {
    StartServer();
    for (int i = 0; i < 3; ++i) Join();
    ASSERT_TRUE(Until([&] { return AllSee(clients, 3); }));
    const std::uint32_t leaving = clients[0]->Own()->objectId();
    clients[0]->manager->StopClient();
    ASSERT_TRUE(Until([&] {
        return network->server->spawns.size() == 2 && clients[1]->manager->spawns.size() == 2 &&
               clients[2]->manager->spawns.size() == 2;
    }));
    EXPECT_EQ(network->server->spawns.count(leaving), 0u);
    EXPECT_EQ(clients[1]->manager->spawns.count(leaving), 0u);
    // The stopped client destroyed every template object it had spawned.
    EXPECT_TRUE(clients[0]->manager->spawns.empty());
}

TEST_F(ObjectTest, ClientToServerStateFlowsFromTheOwnerToEveryoneElseOnly) {
    NetworkTemplates::Register("Stepper", [] { return ObjectTests::MakeNetworked<TestPlayer, Stepper>("Stepper"); });
    StartServer();
    network->player->GetComponent<NetworkObject>()->assetId = "Stepper";
    for (int i = 0; i < 3; ++i) Join();
    ASSERT_TRUE(Until([&] { return AllSee(clients, 3); }));

    TestPlayer* own = clients[0]->Own();
    auto* stepper = own->sceneObject()->GetComponent<Stepper>();
    const std::uint32_t id = own->objectId();
    NetworkObject* onServer = network->server->spawns.at(id).get();
    stepper->Networksteps(7);
    ASSERT_TRUE(Until([&] {
        return onServer->sceneObject()->GetComponent<Stepper>()->steps == 7 &&
               clients[1]->Player(id)->sceneObject()->GetComponent<Stepper>()->steps == 7 &&
               clients[2]->Player(id)->sceneObject()->GetComponent<Stepper>()->steps == 7;
    }));
    // A non-owner's change of a client-to-server var never leaves that client.
    auto* foreign = clients[1]->Player(id)->sceneObject()->GetComponent<Stepper>();
    foreign->Networksteps(99);
    For(0.3);
    EXPECT_EQ(onServer->sceneObject()->GetComponent<Stepper>()->steps, 7);
    EXPECT_EQ(stepper->steps, 7);
}

TEST_F(ObjectTest, RemoteCallsOfAllThreeKindsAndTheOwnershipCheck) {
    StartServer();
    for (int i = 0; i < 3; ++i) Join();
    ASSERT_TRUE(Until([&] { return AllSee(clients, 3); }));

    // Server RPC from the owner runs on the server's copy.
    TestPlayer* own = clients[0]->Own();
    const std::uint32_t id = own->objectId();
    auto* serverPlayer = network->server->spawns.at(id)->sceneObject()->GetComponent<TestPlayer>();
    own->Shout("hello");
    ASSERT_TRUE(Until([&] { return serverPlayer->shouts.size() == 1; }));
    EXPECT_EQ(serverPlayer->shouts[0], "hello");

    // A client that does not own the object is stopped at home with the authority warning...
    {
        NetTest::LogRecorder log;
        clients[1]->Player(id)->Shout("not mine");
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(
            log.lines[0].message,
            "调用 System.Void ObjectTests.TestPlayer::Shout(System.String) 但是客户端没有对象权限。对象名称：Player");
    }
    // ...and one that sends the message anyway is refused by the server.
    {
        NetTest::LogRecorder log;
        auto args = NetworkWriter::Pop();
        args->Write(std::string("forged"));
        ServerRpcMessage forged;
        forged.objectId = id;
        forged.serialId = 0;
        forged.methodHash = NetworkRpc::IdOf("System.Void ObjectTests.TestPlayer::Shout(System.String)");
        forged.segment = args->ToArraySegment();
        clients[1]->manager->connection->Send(forged, Channel::Reliable);
        ASSERT_TRUE(Until([&] {
            return std::any_of(log.lines.begin(), log.lines.end(), [&](const auto& l) {
                return l.message == "接收到 ServerRpc 但对象没有通过验证。对象网络Id：" + std::to_string(id);
            });
        }));
        For(0.1);
        EXPECT_EQ(serverPlayer->shouts.size(), 1u);
        EXPECT_TRUE(clients[1]->ready());  // only warned, not dropped
    }

    // Client RPC reaches every ready client; target RPC only the owner.
    serverPlayer->Told("news", 3);
    serverPlayer->Whisper(nullptr, 77);  // no target: the owner
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [&](const auto& c) { return c->Player(id)->told.size() == 1; }) &&
               own->whispers.size() == 1;
    }));
    for (const auto& client : clients)
        EXPECT_EQ(client->Player(id)->told[0], (std::pair<std::string, std::int32_t>{"news", 3}));
    EXPECT_EQ(own->whispers[0], 77);
    For(0.2);
    EXPECT_TRUE(clients[1]->Player(id)->whispers.empty());
    EXPECT_TRUE(clients[2]->Player(id)->whispers.empty());

    // A target RPC on a server-owned object without a target has nowhere to go.
    auto* loose = ObjectTests::MakeNetworked<TestPlayer>("Loose");
    network->server->Spawn(loose, nullptr);
    NetTest::LogRecorder log;
    loose->GetComponent<TestPlayer>()->Whisper(nullptr, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message,
              "调用 System.Void ObjectTests.TestPlayer::Whisper(System.Int32) 但是对象的连接为空。对象名称：Loose");
}

TEST_F(ObjectTest, BadStateRecordsAndCallsAreReportedAndOnlyTheSenderIsDropped) {
    NetworkTemplates::Register("Stepper", [] { return ObjectTests::MakeNetworked<TestPlayer, Stepper>("Player"); });
    StartServer();
    network->player->GetComponent<NetworkObject>()->assetId = "Stepper";
    for (int i = 0; i < 2; ++i) Join();
    ASSERT_TRUE(Until([&] { return AllSee(clients, 2); }));
    const std::uint32_t id = clients[0]->Own()->objectId();
    auto* serverPlayer = network->server->spawns.at(id)->sceneObject()->GetComponent<TestPlayer>();

    struct Case {
        const char* what;
        std::function<void(NetworkServer&)> send;
        std::string line;
        bool dropped;
    };
    const auto rpc = [](std::uint32_t object, std::uint8_t index, std::uint16_t hash) {
        ServerRpcMessage m;
        m.objectId = object;
        m.serialId = index;
        m.methodHash = hash;
        return m;
    };
    const std::uint16_t shout = NetworkRpc::IdOf("System.Void ObjectTests.TestPlayer::Shout(System.String)");
    const std::uint16_t told = NetworkRpc::IdOf("System.Void ObjectTests.TestPlayer::Told(System.String,System.Int32)");
    const std::vector<Case> cases = {
        {"rpc for an unknown object", [&](NetworkServer& c) { c.Send(rpc(999, 0, shout)); },
         "没有找到发送 ServerRpc 的对象。对象网络Id：999", false},
        {"rpc for a missing behaviour", [&](NetworkServer& c) { c.Send(rpc(id, 5, shout)); },
         "没有找到组件Id：[5] 网络Id：" + std::to_string(id), false},
        {"unregistered rpc id", [&](NetworkServer& c) { c.Send(rpc(id, 0, 12345)); },
         "无法调用ServerRpc [12345] 网络对象：Player 网络Id：" + std::to_string(id), false},
        {"client rpc id sent as a server rpc", [&](NetworkServer& c) { c.Send(rpc(id, 0, told)); },
         "无法调用ServerRpc [" + std::to_string(told) + "] 网络对象：Player 网络Id：" + std::to_string(id), false},
        {"state record for an unknown object (ignored)",
         [&](NetworkServer& c) {
             const std::uint8_t body[] = {0x01, 0x00};
             c.Send(EntityMessage(999, ArraySegment(body, 0, 2)));
         },
         "", false},
        {"dirty mask naming behaviours the object does not have (ignored)",
         [&](NetworkServer& c) {
             const std::uint8_t body[] = {0x20};  // bit 5 of an object with two behaviours
             c.Send(EntityMessage(id, ArraySegment(body, 0, 1)));
         },
         "", false},
        {"state record for an object the sender does not own",
         [&](NetworkServer& c) {
             const std::uint8_t body[] = {0x02, 0x00};
             c.Send(EntityMessage(clients[1]->Own()->objectId(), ArraySegment(body, 0, 2)));
         },
         "网络对象 Corvane.Net.NetworkClient 为 Player 发送的 EntityMessage 没有权限", false},
        {"state record whose section is cut short",
         [&](NetworkServer& c) {
             // mask 2 (the client-driven behaviour 1), a section claiming 9 bytes holding 1.
             const std::uint8_t body[] = {0x02, 0x09, 0x00};
             c.Send(EntityMessage(id, ArraySegment(body, 0, 3)));
         },
         "无法反序列化对象：Player。对象Id：" + std::to_string(id), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientLog::Reset();  // each case's line is the first of its kind, not one held back
        NetTest::LogRecorder log;
        c.send(*clients[0]->manager->connection);
        if (!c.line.empty()) {
            ASSERT_TRUE(Until([&] {
                return std::any_of(log.lines.begin(), log.lines.end(),
                                   [&](const auto& l) { return l.message == c.line; });
            }));
        } else {
            For(0.2);
            EXPECT_TRUE(log.lines.empty());
        }
        if (c.dropped) {
            ASSERT_TRUE(Until([&] { return clients[0]->manager->state == ConnectState::Disconnected; }));
        } else {
            EXPECT_TRUE(clients[0]->ready());
            EXPECT_TRUE(serverPlayer->shouts.empty());
        }
    }
    // The server's state record for an object a client does not know is only warned about.
    {
        NetTest::LogRecorder log;
        const std::uint8_t body[] = {0x01, 0x00};
        network->server->clients.begin()->second->Send(EntityMessage(4242, ArraySegment(body, 0, 2)));
        ASSERT_TRUE(Until([&] {
            return std::any_of(log.lines.begin(), log.lines.end(),
                               [](const auto& l) { return l.message == "没有为 4242 的同步消息找到目标。"; });
        }));
    }
    // The dropped client's player went with it.
    EXPECT_EQ(network->server->spawns.count(id), 0u);
    // The other client was untouched: it still plays and sees its own player.
    EXPECT_TRUE(clients[1]->ready());
    EXPECT_NE(clients[1]->Own(), nullptr);
}

TEST_F(ObjectTest, HostModeSharesTheObjectsWithTheLocalClient) {
    Build();
    auto* model = Engine::SceneObject::Create("PlayerTemplate");
    model->SetActive(false);
    model->AddComponent<NetworkObject>()->assetId = "Player";
    network->player = model;
    network->StartHost(true);
    // The local client's player: spawned inside StartHost, started at the next late step.
    ASSERT_TRUE(Until([&] { return network->client->spawns.size() == 1; }));
    NetworkObject* hostPlayer = network->client->spawns.begin()->second.get();
    EXPECT_TRUE(hostPlayer->isServer);
    EXPECT_TRUE(hostPlayer->isClient);
    EXPECT_TRUE(hostPlayer->isOwner);
    auto* player = hostPlayer->sceneObject()->GetComponent<TestPlayer>();
    EXPECT_EQ(player->startAuthority, 1);
    EXPECT_EQ(player->startClient, 1);

    // On a host the setter runs the hook once; the remote client hears the change too.
    auto& remote = Join();
    ASSERT_TRUE(Until([&] { return remote.manager->spawns.size() == 2 && remote.Own(); }));
    player->Networkscore(5);
    EXPECT_EQ(player->hooks, (std::vector<std::pair<int, int>>{{0, 5}}));
    ASSERT_TRUE(Until([&] { return remote.Player(hostPlayer->objectId)->score == 5; }));

    // The host's own server RPC is handled by the server at once; a client RPC reaches both.
    player->Shout("from the host");
    EXPECT_EQ(player->shouts, (std::vector<std::string>{"from the host"}));
    player->Told("all", 1);
    ASSERT_TRUE(
        Until([&] { return player->told.size() == 1 && remote.Player(hostPlayer->objectId)->told.size() == 1; }));

    // Stopping the local client destroys what it owned; the remote client is told.
    const std::uint32_t id = hostPlayer->objectId;
    network->StopClient();
    ASSERT_TRUE(Until([&] { return remote.manager->spawns.count(id) == 0; }));
    EXPECT_EQ(network->server->spawns.size(), 1u);
}

TEST_F(ObjectTest, ASpawnNamingAMissingTemplateSpawnsNothingAndKeepsTheClient) {
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));
    // Not a template registered in code: the client asks the asset manager, which has no such
    // bundle and says so.
    auto* stray = ObjectTests::MakeNetworked<TestPlayer>("Stray");
    stray->GetComponent<NetworkObject>()->assetId = "prefabs/Nowhere";
    NetTest::LogRecorder log;
    network->server->Spawn(stray, nullptr);
    ASSERT_TRUE(Until([&] {
        return std::any_of(log.lines.begin(), log.lines.end(),
                           [](const auto& l) { return l.type == Engine::LogLevel::Warning; });
    }));
    For(0.2);
    EXPECT_EQ(client.manager->spawns.size(), 1u);
    EXPECT_TRUE(client.ready());
}
