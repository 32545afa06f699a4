// The per-client send budget: under a budget far too small for every moving object, each one
// still reaches the client at least every `sendBudgetMaxTicks` ticks and the nearest ones more
// often than the farthest; without a budget every update goes every tick.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/session/NetworkClient.h>
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/RecordingTransport.h"

using namespace Corvane::Net;
using ObjectTests::MakeNetworked;
using ObjectTests::TestPlayer;

namespace {

// Measures how often each moving object's updates reach a client that exists only as id 1 in the
// server. The fixture replaces the transport with a recorder, and the tests move objects once per
// frame, with frames as long as a server tick. UnreliableUpdates then decodes the recorded batches
// into a list of tick numbers per object id, and the tests check the gaps and counts in those
// lists. The recorder belongs to the fixture, so TearDown stops the server while it is still
// attached and detaches it before the base class cleans up.
class SendBudgetTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        NetworkGenerator::RuntimeInitializeOnLoad();
        network = NetworkPrefab::Build([](NetworkManager& manager, NetworkTransport&) { manager.tickRate = 30; });
        network->transport = &recording;
    }
    void TearDown() override {
        network->StopServer();
        network->transport = nullptr;
        FrameworkTest::TearDown();
    }

    // The ticks (counted by the time snapshot each one starts with) in which each object's
    // calls reached client 1 on the unreliable channel.
    std::map<std::uint32_t, std::vector<int>> UnreliableUpdates() const {
        std::map<std::uint32_t, std::vector<int>> ticks;
        // Starts below zero so that the first snapshot message opens tick 0; forty ticks are
        // therefore numbered 0 to 39.
        int tick = -1;
        for (const auto& sent : recording.sent) {
            if (sent.clientId != 1 || sent.channel != Channel::Unreliable) continue;
            auto reader = NetworkReader::Pop(ArraySegment(std::span<const std::uint8_t>(sent.bytes)));
            // A batch begins with a double ahead of its messages; it is read only to get past it.
            reader->ReadDouble();
            while (reader->Residue() > 0) {
                const std::uint16_t id = reader->ReadUShort();
                // A snapshot message has nothing after its id, so reading goes on with the next
                // id.
                if (id == NetworkMessage::Id<SnapshotMessage>) {
                    ++tick;
                    continue;
                }
                EXPECT_EQ(id, NetworkMessage::Id<InvokeRpcMessage>);
                // The length of an unexpected message is unknown, so nothing after it can be
                // decoded; the failure is already recorded above.
                if (id != NetworkMessage::Id<InvokeRpcMessage>) return ticks;
                const auto block = reader->Read<InvokeRpcMessage>();
                // The remote calls are packed in a block of their own inside the message, so they
                // need a second reader.
                auto calls = NetworkReader::Pop(block.segment);
                while (calls->Residue() > 0) {
                    auto& list = ticks[calls->Read<ClientRpcMessage>().objectId];
                    // Several calls for one object in the same tick count once. Comparing with the
                    // last entry is enough because tick numbers never go down.
                    if (list.empty() || list.back() != tick) list.push_back(tick);
                }
            }
        }
        return ticks;
    }

    // Starts the server with one ready client (id 1) whose player object stands at the origin.
    ServerManager& StartWithOnePlayer() {
        network->StartServer();
        ServerManager& server = *network->server;
        // Called directly in place of a transport, which would report the connection. The client
        // has to be in the table before it can be made ready and given a player.
        server.OnServerConnected(1);
        NetworkClient& client = *server.clients.at(1);
        server.SetReady(client, true);
        auto* player = MakeNetworked<TestPlayer>("Player");
        server.Spawn(player, &client);
        // Gives the server the object at the origin as this client's place, from which the tests
        // reckon near and far.
        client.playerObject = player->GetComponent<NetworkObject>();
        return server;
    }

    NetTest::RecordingTransport recording;
    NetworkManager* network = nullptr;
};

TEST_F(SendBudgetTest, EveryMovingObjectIsUpdatedWithinTheMaximumTicksAndTheNearestMoreOften) {
    network->setting->sendBudgetBytes = 40;  // about one transform update per tick
    network->setting->sendBudgetMaxTicks = 4;
    ServerManager& server = StartWithOnePlayer();

    std::vector<Engine::SceneObject*> movers;
    for (int i = 0; i < 10; ++i) {
        movers.push_back(MakeNetworked<NetworkTransform>("Mover" + std::to_string(i)));
        // The movers stand at x = 2, 12, up to 92, and all gain the same z, so their order by
        // distance never changes.
        movers.back()->transform()->SetLocalPosition(Engine::Vector3(2.0f + 10.0f * static_cast<float>(i), 0, 0));
        server.Spawn(movers.back());
    }
    constexpr int Ticks = 40;
    for (int t = 1; t <= Ticks; ++t) {
        for (auto* mover : movers) {
            Engine::Vector3 at = mover->transform()->localPosition();
            at.z += 0.5f;
            mover->transform()->SetLocalPosition(at);
        }
        // One frame lasts one tick at the rate of 30 set in SetUp, so the loop count is also the
        // tick count.
        Engine::FrameLoop::Step(1.0 / 30.0);
    }
    const auto updates = UnreliableUpdates();
    ASSERT_EQ(updates.size(), movers.size());
    std::size_t sent = 0;
    for (const auto& [id, ticks] : updates) {
        sent += ticks.size();
        // From its first update on (the first tick sends nothing moving yet), no gap exceeds
        // the maximum, up to the end.
        ASSERT_FALSE(ticks.empty());
        EXPECT_LE(ticks.front(), 4) << "object " << id;
        for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_LE(ticks[i] - ticks[i - 1], 4) << "object " << id;
        // The last tick is 39, so the final update must be at tick 35 or later; otherwise an
        // object could go silent at the end without any gap showing.
        EXPECT_GE(ticks.back(), Ticks - 1 - 4) << "object " << id;
    }
    // Ten movers over 38 ticks would make 380 updates without a budget; fewer than 190 may be
    // sent.
    EXPECT_LT(sent, movers.size() * (Ticks - 2) / 2);  // the budget held most of them back
    const std::uint32_t nearest = movers.front()->GetComponent<NetworkObject>()->objectId;
    const std::uint32_t farthest = movers.back()->GetComponent<NetworkObject>()->objectId;
    EXPECT_GT(updates.at(nearest).size(), updates.at(farthest).size());
}

TEST_F(SendBudgetTest, UnderInterestManagementOnlyTheObjectsInViewShareTheBudget) {
    network->setting->sendBudgetBytes = 40;
    network->setting->sendBudgetMaxTicks = 4;
    network->setting->interestManagement = true;
    network->setting->interestViewRadius = 25;
    ServerManager& server = StartWithOnePlayer();
    std::vector<Engine::SceneObject*> movers;
    for (int i = 0; i < 8; ++i) {
        movers.push_back(MakeNetworked<NetworkTransform>("Mover" + std::to_string(i)));
        movers.back()->transform()->SetLocalPosition(Engine::Vector3(5.0f + 9.0f * static_cast<float>(i), 0, 0));
        server.Spawn(movers.back());
    }
    for (int t = 1; t <= 30; ++t) {
        for (auto* mover : movers) {
            Engine::Vector3 at = mover->transform()->localPosition();
            // By the last tick z is 3, which puts the third mover about 23.2 m away, still inside
            // the radius of 25, so no mover crosses the edge during the run.
            at.z = 0.1f * static_cast<float>(t);
            mover->transform()->SetLocalPosition(at);
        }
        Engine::FrameLoop::Step(1.0 / 30.0);
    }
    const auto updates = UnreliableUpdates();
    for (std::size_t i = 0; i < movers.size(); ++i) {
        const std::uint32_t id = movers[i]->GetComponent<NetworkObject>()->objectId;
        const bool inView = i < 3;  // 5, 14 and 23 m away; the next at 32, past the hysteresis
        // An object out of view must have no entry at all, not merely fewer updates.
        ASSERT_EQ(updates.count(id), inView ? 1u : 0u) << "mover " << i;
        if (!inView) continue;
        const auto& ticks = updates.at(id);
        for (std::size_t k = 1; k < ticks.size(); ++k) EXPECT_LE(ticks[k] - ticks[k - 1], 4) << "mover " << i;
        EXPECT_GE(ticks.back(), 30 - 1 - 4) << "mover " << i;
    }
}

TEST_F(SendBudgetTest, WithoutABudgetEveryUpdateGoesEveryTick) {
    // No budget is set and no player is spawned, since distance plays no part here.
    network->StartServer();
    ServerManager& server = *network->server;
    server.OnServerConnected(1);
    server.SetReady(*server.clients.at(1), true);
    std::vector<Engine::SceneObject*> movers;
    for (int i = 0; i < 5; ++i) {
        movers.push_back(MakeNetworked<NetworkTransform>("Mover" + std::to_string(i)));
        server.Spawn(movers.back());
    }
    for (int t = 1; t <= 10; ++t) {
        for (auto* mover : movers) mover->transform()->SetLocalPosition(Engine::Vector3(0, 0, static_cast<float>(t)));
        Engine::FrameLoop::Step(1.0 / 30.0);
    }
    const auto updates = UnreliableUpdates();
    ASSERT_EQ(updates.size(), movers.size());
    // Eight of ten ticks leaves room for the start, when there is no movement to send yet.
    for (const auto& [id, ticks] : updates) EXPECT_GE(ticks.size(), 8u) << "object " << id;
}

}  // namespace
