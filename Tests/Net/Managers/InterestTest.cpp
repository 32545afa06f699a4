// Interest management over real loopback sessions: a client sees what is within the view radius
// of its player, an object walking out is despawned for that client only and comes back with its
// current state, state and calls never reach a client that does not see the object, the edge
// does not flap, and game code can force an object visible to everyone or to its owner only.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/wire/Messages.h>
#include "Tests/Net/Support/ObjectFixture.h"

using namespace Corvane::Net;
using ObjectTests::TestClient;
using ObjectTests::TestPlayer;

namespace {

/// What one client was sent, by object id: read off its handler table before each message runs.
struct Heard {
    std::map<std::uint32_t, int> spawns, despawns, states, calls;

    void Listen(TestClient& client) {
        auto& table = client.manager->messages;
        Wrap<SpawnMessage>(table, spawns, [](NetworkReader& r) {
            r.ReadBool();
            return r.ReadUInt();
        });
        Wrap<DespawnMessage>(table, despawns, [](NetworkReader& r) { return r.ReadUInt(); });
        Wrap<EntityMessage>(table, states, [](NetworkReader& r) { return r.ReadUInt(); });
        const std::uint16_t id = NetworkMessage::Id<InvokeRpcMessage>;
        MessageDelegate inner = table.at(id);
        table[id] = [this, inner](NetworkPeer* peer, NetworkReader& reader, Channel channel) {
            const std::int32_t at = reader.position;
            const auto block = reader.Read<InvokeRpcMessage>();
            auto calls = NetworkReader::Pop(block.segment);
            while (calls->Residue() > 0) ++this->calls[calls->Read<ClientRpcMessage>().objectId];
            reader.position = at;
            inner(peer, reader, channel);
        };
    }

    template <class T, class Peek>
    static void Wrap(NetworkPeer::Handlers& table, std::map<std::uint32_t, int>& counts, Peek peek) {
        const std::uint16_t id = NetworkMessage::Id<T>;
        MessageDelegate inner = table.at(id);
        table[id] = [&counts, inner, peek](NetworkPeer* peer, NetworkReader& reader, Channel channel) {
            const std::int32_t at = reader.position;
            ++counts[peek(reader)];
            reader.position = at;
            inner(peer, reader, channel);
        };
    }

    [[nodiscard]] bool Any(std::uint32_t id) const {
        return states.count(id) != 0 || calls.count(id) != 0 || spawns.count(id) != 0;
    }
};

class Interest : public ObjectTest {
protected:
    void StartWithInterest(float radius, float hysteresis) {
        Build();
        network->setting->interestManagement = true;
        network->setting->interestCellSize = 4;
        network->setting->interestViewRadius = radius;
        network->setting->interestHysteresis = hysteresis;
        auto* model = Engine::SceneObject::Create("PlayerTemplate");
        model->SurviveSceneChanges();
        model->SetActive(false);
        model->AddComponent<NetworkObject>()->assetId = "Player";
        network->player = model;
        network->StartServer();
    }

    /// Joins `count` clients and waits until each has its own player.
    void JoinAll(int count) {
        for (int i = 0; i < count; ++i) Join();
        ASSERT_TRUE(Until([&] {
            return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->ready() && c->Own(); });
        }));
        heard.resize(clients.size());
        for (std::size_t i = 0; i < clients.size(); ++i) heard[i].Listen(*clients[i]);
    }

    static void Place(NetworkObject* object, float x) {
        object->transform()->SetLocalPosition(Engine::Vector3(x, 0.0f, 0.0f));
    }
    /// A server object made from the player template, owned by nobody (or `owner`), at `x`.
    NetworkObject* SpawnWalker(float x, NetworkClient* owner = nullptr) {
        Engine::SceneObject* go = NetworkTemplates::Instantiate("Player");
        go->transform()->SetLocalPosition(Engine::Vector3(x, 0.0f, 0.0f));
        network->server->Spawn(go, owner);
        return go->GetComponent<NetworkObject>();
    }
    NetworkClient* ServerConnection(std::size_t index) {
        NetworkObject* player = ServerPlayerOf(*clients[index]);
        return player ? player->connection : nullptr;
    }
    static bool Has(const TestClient& client, std::uint32_t id) { return client.manager->spawns.count(id) != 0; }

    std::vector<Heard> heard;
};

TEST_F(Interest, AnObjectWalkingAwayIsDespawnedForThatClientOnlyAndReturnsWithItsCurrentState) {
    StartWithInterest(10, 3);
    JoinAll(2);
    TestClient& near = *clients[0];
    TestClient& far = *clients[1];
    NetworkObject* farPlayer = ServerPlayerOf(far);
    const std::uint32_t nearPlayerId = ServerPlayerOf(near)->objectId;
    // Both start at the origin and see each other; then the second walks away.
    ASSERT_TRUE(Until([&] { return Has(near, farPlayer->objectId) && Has(far, nearPlayerId); }));
    Place(farPlayer, 40);
    ASSERT_TRUE(Until([&] { return !Has(near, farPlayer->objectId) && !Has(far, nearPlayerId); }));
    EXPECT_TRUE(Has(near, nearPlayerId));  // each keeps its own
    EXPECT_TRUE(Has(far, farPlayer->objectId));

    // A walker near the first client: the second never hears of it, not even through a call
    // aimed at it.
    NetworkObject* walker = SpawnWalker(0);
    const std::uint32_t id = walker->objectId;
    auto* server = walker->sceneObject()->GetComponent<TestPlayer>();
    server->Networkscore(5);
    server->Told("near", 1);
    server->Whisper(ServerConnection(1), 2);
    ASSERT_TRUE(Until([&] {
        const TestPlayer* seen = near.Player(id);
        return seen && seen->score == 5 && seen->told.size() == 1;
    }));
    For(0.2);
    EXPECT_FALSE(heard[1].Any(id));
    EXPECT_FALSE(Has(far, id));

    // It walks over to the second client: gone for the first, spawned for the second with the
    // state it has now.
    Place(walker, 40);
    server->Networkscore(9);
    ASSERT_TRUE(Until([&] { return !Has(near, id) && far.Player(id) && far.Player(id)->score == 9; }));
    EXPECT_EQ(heard[0].despawns[id], 1);
    EXPECT_EQ(heard[1].despawns.count(id), 0u);
    EXPECT_TRUE(Has(far, farPlayer->objectId));

    // Changed while away, it comes back to the first client as it is now.
    server->Networkscore(11);
    server->Networktitle("back");
    ASSERT_TRUE(Until([&] { return far.Player(id) && far.Player(id)->score == 11; }));
    const int statesWhileAway = heard[0].states[id];
    Place(walker, 0);
    ASSERT_TRUE(Until([&] {
        const TestPlayer* seen = near.Player(id);
        return seen && seen->score == 11 && seen->title == "back" && !Has(far, id);
    }));
    EXPECT_EQ(statesWhileAway, heard[0].states[id]);  // the state came with the spawn
    EXPECT_EQ(heard[0].spawns[id], 2);
    // A call now reaches the one that sees it again, and only it.
    const int farCalls = heard[1].calls[id];
    server->Told("again", 3);
    ASSERT_TRUE(Until([&] { return near.Player(id) && near.Player(id)->told.size() == 1; }));
    For(0.2);
    EXPECT_EQ(near.Player(id)->told[0].first, "again");
    EXPECT_EQ(heard[1].calls[id], farCalls);
}

TEST_F(Interest, AnObjectAtTheEdgeStaysUntilItIsPastTheHysteresis) {
    StartWithInterest(10, 3);
    JoinAll(1);
    TestClient& client = *clients[0];
    NetworkObject* walker = SpawnWalker(11);  // outside the radius, inside radius + hysteresis
    const std::uint32_t id = walker->objectId;
    For(0.3);
    EXPECT_FALSE(Has(client, id));  // not seen yet: the radius decides
    Place(walker, 9);
    ASSERT_TRUE(Until([&] { return Has(client, id); }));
    // Back and forth across the radius: it stays.
    for (int i = 0; i < 6; ++i) {
        Place(walker, i % 2 == 0 ? 12.5f : 9.5f);
        For(0.15);  // a few send ticks at each place
    }
    EXPECT_TRUE(Has(client, id));
    EXPECT_EQ(heard[0].spawns[id], 1);
    EXPECT_EQ(heard[0].despawns.count(id), 0u);
    Place(walker, 13.5f);
    ASSERT_TRUE(Until([&] { return !Has(client, id); }));
    EXPECT_EQ(heard[0].despawns[id], 1);
}

TEST_F(Interest, ForcedObjectsAreSeenByEveryoneOrByTheirOwnerOnly) {
    StartWithInterest(10, 3);
    JoinAll(2);
    NetworkObject* second = ServerPlayerOf(*clients[1]);
    ASSERT_TRUE(Until([&] { return Has(*clients[0], second->objectId); }));
    Place(second, 40);
    ASSERT_TRUE(Until([&] { return !Has(*clients[0], second->objectId); }));
    // The match state, far from everyone, is seen by everyone.
    Engine::SceneObject* go = NetworkTemplates::Instantiate("Player");
    go->transform()->SetLocalPosition(Engine::Vector3(500.0f, 0.0f, 0.0f));
    auto* match = go->GetComponent<NetworkObject>();
    network->server->SetVisibility(*match, VisibilityMode::Everyone);
    network->server->Spawn(go);
    ASSERT_TRUE(Until([&] { return Has(*clients[0], match->objectId) && Has(*clients[1], match->objectId); }));

    // The first client's private object right next to the second client: only its owner sees it.
    Engine::SceneObject* mine = NetworkTemplates::Instantiate("Player");
    mine->transform()->SetLocalPosition(Engine::Vector3(40.0f, 0.0f, 0.0f));
    auto* secret = mine->GetComponent<NetworkObject>();
    network->server->SetVisibility(*secret, VisibilityMode::OwnerOnly);
    network->server->Spawn(mine, ServerConnection(0));
    auto* player = mine->GetComponent<TestPlayer>();
    player->Networkscore(3);
    player->Told("mine", 1);
    ASSERT_TRUE(Until([&] {
        const TestPlayer* seen = clients[0]->Player(secret->objectId);
        return seen && seen->score == 3 && seen->told.size() == 1;
    }));
    For(0.2);
    EXPECT_FALSE(heard[1].Any(secret->objectId));
    EXPECT_TRUE(Has(*clients[1], match->objectId));
}

}  // namespace
