// The server encodes each dirty object's state record and each client RPC once per tick and
// appends the same bytes to every recipient: a scripted scene (state changes, client and target
// calls, a moving transform, a late ready client, a despawn, a late spawn, an owner change)
// sends exactly the batches the former per-client encoding sent.
#include <gtest/gtest.h>

#include <vector>

#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/session/NetworkClient.h>
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/RecordingTransport.h"

using namespace Corvane::Net;
using ObjectTests::MakeNetworked;
using ObjectTests::TestPlayer;

namespace {

/// Driven by its owner: the server passes its changes on to the others but not back to the owner,
/// so owner and observers get different records.
class Stride : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Stride, "EncodeOnceTests.Stride")
    CORVANE_SYNC_VAR(std::int32_t, length, 0)

    Stride() { syncDirection = SyncMode::ClientToServer; }
};

class EncodeOnce : public FrameworkTest {
protected:
    struct Batch {
        std::int32_t clientId;
        std::vector<std::uint8_t> bytes;
        Channel channel;
        bool operator==(const Batch&) const = default;
    };

    void TearDown() override {
        ServerManager::encodePerClient = false;
        FrameworkTest::TearDown();
    }

    // Runs the scene on a fresh platform (the same clock and frame numbers every time) and
    // returns what the server handed its transport.
    std::vector<Batch> Record(bool perClient) {
        FrameworkTest::TearDown();
        FrameworkTest::SetUp();
        Corvane::Net::NetworkGenerator::RuntimeInitializeOnLoad();
        ServerManager::encodePerClient = perClient;
        NetTest::RecordingTransport recording;
        recording.maxUnreliable = 300;  // small batches, so that the scene spans several
        auto* network = NetworkPrefab::Build([](NetworkManager& manager, NetworkTransport&) { manager.tickRate = 30; });
        network->transport = &recording;
        network->StartServer();
        ServerManager& server = *network->server;
        for (int id = 1; id <= 3; ++id) server.OnServerConnected(id);
        NetworkClient* first = server.clients.at(1).get();
        NetworkClient* second = server.clients.at(2).get();
        NetworkClient* third = server.clients.at(3).get();
        server.SetReady(*first, true);
        server.SetReady(*second, true);

        auto* a = MakeNetworked<TestPlayer, Stride>("A");
        auto* b = MakeNetworked<TestPlayer, NetworkTransport>("B");
        auto* c = MakeNetworked<TestPlayer, NetworkTransport>("C");
        server.Spawn(a, first);
        server.Spawn(b, second);
        server.Spawn(c);
        Engine::SceneObject* d = nullptr;
        for (int t = 1; t <= 14; ++t) {
            a->GetComponent<TestPlayer>()->Networkscore(t);
            if (t % 2 == 1) a->GetComponent<Stride>()->Networklength(t);
            if (t % 4 == 0 && t < 11) b->GetComponent<TestPlayer>()->Networktitle("round " + std::to_string(t));
            c->transform()->SetLocalPosition(Engine::Vector3(0.5f * static_cast<float>(t), 0.0f, 1.0f));
            if (t < 10) b->transform()->SetLocalPosition(Engine::Vector3(0.0f, 0.25f * static_cast<float>(t), 0.0f));
            if (t % 2 == 0) c->GetComponent<TestPlayer>()->Told("tick", t);
            if (t % 3 == 0 && a->selfActive()) a->GetComponent<TestPlayer>()->Whisper(nullptr, t);
            if (t == 4) server.SetReady(*third, true);
            if (t == 6) server.Despawn(*a->GetComponent<NetworkObject>());
            if (t == 8) {
                d = MakeNetworked<TestPlayer>("D");
                server.Spawn(d, third);
            }
            if (t == 9) server.SetOwner(*c->GetComponent<NetworkObject>(), second);
            if (t == 11) server.Destroy(*b->GetComponent<NetworkObject>());
            if (d && t > 8) d->GetComponent<TestPlayer>()->Networkscore(100 + t);
            Engine::FrameLoop::Step(1.0 / 30.0);
        }
        std::vector<Batch> sent;
        for (auto& one : recording.sent) sent.push_back({one.clientId, std::move(one.bytes), one.channel});
        network->StopServer();
        network->transport = nullptr;
        return sent;
    }
};

TEST_F(EncodeOnce, EveryClientReceivesTheBytesOfThePerClientEncoding) {
    const std::vector<Batch> before = Record(true);
    const std::vector<Batch> now = Record(false);
    // Enough traffic to mean something: every client got state and calls over several batches.
    ASSERT_GT(before.size(), 40u);
    for (std::int32_t id = 1; id <= 3; ++id)
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const Batch& b) { return b.clientId == id; }));
    ASSERT_EQ(now.size(), before.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].clientId, before[i].clientId) << "batch " << i;
        EXPECT_EQ(now[i].channel, before[i].channel) << "batch " << i;
        EXPECT_EQ(now[i].bytes, before[i].bytes) << "batch " << i;
    }
}

}  // namespace
