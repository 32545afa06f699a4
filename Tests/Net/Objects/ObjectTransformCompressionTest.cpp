// Compressed transform updates over real loopback sockets: with the same setting on both sides a
// client's copy follows the server within the quantizer's bounds (and lands on its grid, so the
// compressed form is what travelled); a client-driven object reaches the server and the other
// clients the same way; and when the two sides' settings differ, the compressed updates are
// dropped and logged while the plain form still gets through, so nothing ends up in a wrong place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <corvane/net/objects/NetworkTransform.h>
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"
#include <corvane/platform/Bundle/ObjectData.h>

using namespace Corvane::Net;
using ObjectTests::TestPlayer;
using V = Engine::Vector3;
using Q = Engine::Quaternion;

namespace {

// Coarse steps, so that a quantized value is told apart from the exact one at a glance.
TransformCompression Coarse(float precision = 0.05f) {
    TransformCompression setting;
    setting.enabled = true;
    setting.positionPrecision = precision;
    setting.positionRange = 100.0f;
    setting.rotationBits = 6;
    return setting;
}

struct Pose {
    V position;
    Q rotation;
};

// A path whose points are never on the 5 cm grid.
Pose OnPath(double t) {
    const float a = static_cast<float>(t);
    return {V(3.0f * std::cos(a) + 0.013f, 0.5f * a + 0.021f, -2.0f * std::sin(a) - 0.017f),
            glm::angleAxis(a, glm::normalize(V(0.2f, 1.0f, -0.1f)))};
}

double AngleDegrees(const Q& a, const Q& b) {
    const double dot = std::min(1.0, std::fabs(static_cast<double>(glm::dot(glm::normalize(a), glm::normalize(b)))));
    return 2.0 * std::acos(dot) * 180.0 / M_PI;
}

float Largest(const V& d) { return std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}); }

bool OnGrid(const V& v, float precision) {
    for (int axis = 0; axis < 3; ++axis) {
        const double steps = static_cast<double>(v[axis]) / precision;
        if (std::fabs(steps - std::round(steps)) > 1e-3) return false;
    }
    return true;
}

}  // namespace

TEST_F(ObjectTest, ACompressedTransformFollowsTheServerWithinTheQuantizersBound) {
    // The template as a bundle carries it: both sides build their object from the same data.
    const auto data = Engine::ObjectData::FromJson(nlohmann::json::parse(R"({"name": "Mover", "components": [
        {"type": "Corvane.Net.NetworkObject"},
        {"type": "Corvane.Net.NetworkTransform", "fields": {"rotationSync": true,
            "compression": {"enabled": true, "positionPrecision": 0.05, "positionRange": 100, "rotationBits": 6}}}]})"));
    NetworkTemplates::Register("Mover", [data] { return data.Instantiate(); });
    const TransformCompression setting = Coarse();
    StartServer();
    Engine::SceneObject* mover = NetworkTemplates::Instantiate("Mover");
    mover->GetComponent<NetworkObject>()->assetId = "Mover";
    const Pose first = OnPath(0);
    mover->transform()->SetLocalPosition(first.position);
    mover->transform()->SetLocalRotation(first.rotation);
    network->server->Spawn(mover, nullptr);
    const std::uint32_t id = mover->GetComponent<NetworkObject>()->objectId;

    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.manager->spawns.count(id) == 1; }));
    auto* copy = client.manager->spawns.at(id)->sceneObject()->GetComponent<NetworkTransform>();

    const TransformQuantizer quantizer = *TransformQuantizer::Make(setting);
    const double positionBound = quantizer.MaxPositionError() + 1e-5;
    const double rotationBound = quantizer.MaxRotationErrorDegrees();
    // Every snapshot the client stores must lie within the bounds of a pose the server had.
    std::vector<Pose> sent;
    double lastStamp = -1;
    int checked = 0;
    const auto checkNewest = [&] {
        if (copy->clientSnapshots.Empty()) return;
        const SnapshotTransform& newest = copy->clientSnapshots[copy->clientSnapshots.Count() - 1];
        if (newest.remoteTime == lastStamp) return;
        lastStamp = newest.remoteTime;
        ++checked;
        EXPECT_TRUE(OnGrid(newest.position, setting.positionPrecision)) << "snapshot " << checked;
        bool near = false;
        for (const Pose& pose : sent)
            near = near || (Largest(newest.position - pose.position) <= positionBound &&
                            AngleDegrees(newest.rotation, pose.rotation) <= rotationBound);
        EXPECT_TRUE(near) << "snapshot " << checked << " at " << newest.position.x << ", " << newest.position.y << ", "
                          << newest.position.z;
    };
    const double start = Engine::Time::unscaledTimeAsDouble();
    while (Engine::Time::unscaledTimeAsDouble() - start < 2.0) {
        const Pose pose = OnPath(Engine::Time::unscaledTimeAsDouble() - start);
        sent.push_back(pose);
        mover->transform()->SetLocalPosition(pose.position);
        mover->transform()->SetLocalRotation(pose.rotation);
        Step();
        checkNewest();
    }
    // At rest the copy settles on the quantized pose: near the truth, but not the exact floats.
    const Pose last = sent.back();
    QuantizedTransform packed;
    ASSERT_TRUE(quantizer.Encode(last.position, last.rotation, std::nullopt, packed));
    std::optional<V> restPosition, noScale;
    std::optional<Q> restRotation;
    ASSERT_TRUE(quantizer.Decode(packed, restPosition, restRotation, noScale));
    ASSERT_TRUE(Until([&] {
        checkNewest();
        return copy->transform()->localPosition() == *restPosition;
    }));
    EXPECT_LE(Largest(*restPosition - last.position), positionBound);
    EXPECT_LE(AngleDegrees(copy->transform()->localRotation(), last.rotation), rotationBound);
    EXPECT_NE(*restPosition, last.position);
    EXPECT_TRUE(OnGrid(*restPosition, setting.positionPrecision));
    EXPECT_GT(checked, 20);
    EXPECT_EQ(copy->droppedCompressedUpdates, 0u);
}

TEST_F(ObjectTest, ACompressedClientDrivenTransformReachesTheServerAndTheOtherClients) {
    const TransformCompression setting = Coarse();
    TestPlayer* own = StartWalkers([setting](NetworkTransform& t) {
        t.syncDirection = SyncMode::ClientToServer;
        t.rotationSync = true;
        t.compression = setting;
    });
    ASSERT_NE(own, nullptr);
    const std::uint32_t id = own->objectId();
    const V goal(3.013f, -0.021f, -2.037f);
    const Q turned = glm::angleAxis(1.0f, V(0, 1, 0));
    own->transform()->SetLocalPosition(goal);
    own->transform()->SetLocalRotation(turned);
    auto* onServer = network->server->spawns.at(id)->sceneObject()->GetComponent<NetworkTransform>();
    auto* onOther = clients[1]->Player(id)->GetComponent<NetworkTransform>();
    const TransformQuantizer quantizer = *TransformQuantizer::Make(setting);
    const auto within = [&](const NetworkTransform* t) {
        return Largest(t->transform()->localPosition() - goal) <= quantizer.MaxPositionError() + 1e-5 &&
               AngleDegrees(t->transform()->localRotation(), turned) <= quantizer.MaxRotationErrorDegrees();
    };
    ASSERT_TRUE(Until([&] { return within(onServer) && within(onOther); }));
    For(0.3);  // and they stay there
    EXPECT_TRUE(within(onServer) && within(onOther));
    EXPECT_TRUE(OnGrid(onServer->transform()->localPosition(), setting.positionPrecision));
    EXPECT_TRUE(OnGrid(onOther->transform()->localPosition(), setting.positionPrecision));
    EXPECT_EQ(own->transform()->localPosition(), goal);  // the owner is never pulled onto the grid
    EXPECT_EQ(onServer->droppedCompressedUpdates, 0u);
    EXPECT_EQ(onOther->droppedCompressedUpdates, 0u);
    EXPECT_GT(onServer->acceptedUpdates, 0u);
}

// The compressed calls are new method keys (so a peer built without them drops them as unknown
// calls instead of misreading them); their ids are worked out from the hash rule by hand.
TEST(TransformCompressionCalls, HaveTheirOwnMethodKeysAndIds) {
    struct Case {
        std::string key;
        std::uint16_t id;
        RpcType type;
    };
    const std::vector<Case> cases = {
        {"System.Void Corvane.Net.NetworkTransform::ClientToServerSyncQuantized(Corvane.Net.QuantizedTransform)", 0x2567,
         RpcType::ServerRpc},
        {"System.Void Corvane.Net.NetworkTransform::RpcServerToClientSyncQuantized(Corvane.Net.QuantizedTransform)",
         0xA394, RpcType::ClientRpc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(NetworkRpc::IdOf(c.key), c.id);
        ASSERT_EQ(NetworkRpc::messages().count(c.id), 1u);
        EXPECT_EQ(NetworkRpc::messages().at(c.id).rpcType, c.type);
        EXPECT_EQ(NetworkRpc::messages().at(c.id).component.fullName, "Corvane.Net.NetworkTransform");
    }
    EXPECT_EQ(RpcTraits<&NetworkTransform::RpcMethodClientToServerSyncQuantized>::Get("ClientToServerSyncQuantized").key,
              cases[0].key);
    EXPECT_EQ(
        RpcTraits<&NetworkTransform::RpcMethodRpcServerToClientSyncQuantized>::Get("RpcServerToClientSyncQuantized").key,
        cases[1].key);
}

TEST_F(ObjectTest, ATemplateWithACompressionSettingOfTheWrongFormIsRefused) {
    for (const char* fields : {R"({"compression": {"rotationBits": "ten"}})", R"({"compression": {"enabled": 1.5}})",
                               R"({"compression": 3})", R"({"compresion": {}})"}) {
        SCOPED_TRACE(fields);
        const std::string json = std::string(R"({"name": "Mover", "components": [{"type": "Corvane.Net.NetworkObject"},
            {"type": "Corvane.Net.NetworkTransform", "fields": )") + fields + "}]}";
        const auto data = Engine::ObjectData::FromJson(nlohmann::json::parse(json));
        EXPECT_THROW(data.Instantiate(), Engine::TemplateError);
    }
}

// Both sides are meant to read the setting from the same template; here the server's object and
// the client's copy are built with different ones on purpose.
TEST_F(ObjectTest, TransformsWhoseCompressionDiffersDropTheCompressedUpdatesAndKeepTheirPlace) {
    struct Case {
        const char* what;
        TransformCompression server, client;
        bool follows;  // the client's copy takes the server's moves (the plain form travels)
    };
    TransformCompression off;
    const std::vector<Case> cases = {
        {"compression on at the server, off at the client", Coarse(), off, false},
        {"both on with different precisions", Coarse(0.05f), Coarse(0.02f), false},
        {"off at the server, on at the client", off, Coarse(), true},
    };
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.ready(); }));
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Mover" + std::to_string(round++);
        const TransformCompression clientSide = c.client;
        NetworkTemplates::Register(name, [name, clientSide] {
            auto* go = ObjectTests::MakeNetworked<NetworkTransform>(name);
            go->GetComponent<NetworkTransform>()->compression = clientSide;
            return go;
        });
        NetTest::LogRecorder log;
        auto* mover = ObjectTests::MakeNetworked<NetworkTransform>(name);
        mover->GetComponent<NetworkTransform>()->compression = c.server;
        mover->GetComponent<NetworkObject>()->assetId = name;
        const V spawnedAt(1.013f, 2.021f, 3.037f);
        mover->transform()->SetLocalPosition(spawnedAt);
        network->server->Spawn(mover, nullptr);
        const std::uint32_t id = mover->GetComponent<NetworkObject>()->objectId;
        ASSERT_TRUE(Until([&] { return client.manager->spawns.count(id) == 1; }));
        auto* copy = client.manager->spawns.at(id)->sceneObject()->GetComponent<NetworkTransform>();
        EXPECT_EQ(copy->transform()->localPosition(), spawnedAt);

        const V movedTo(-4.013f, 0.5f, 7.021f);
        mover->transform()->SetLocalPosition(movedTo);
        if (c.follows) {
            EXPECT_TRUE(Until([&] { return copy->transform()->localPosition() == movedTo; }));
            EXPECT_EQ(copy->droppedCompressedUpdates, 0u);
        } else {
            EXPECT_TRUE(Until([&] { return copy->droppedCompressedUpdates > 0; }));
            For(0.3);
            EXPECT_EQ(copy->transform()->localPosition(), spawnedAt);  // never moved to a wrong place
            EXPECT_TRUE(copy->clientSnapshots.Empty());
        }
        const bool clientCompresses = c.client.enabled;
        bool toldOfTheDifference = false;
        for (const auto& line : log.lines)
            toldOfTheDifference = toldOfTheDifference || line.message.find("compression differs") != std::string::npos;
        EXPECT_EQ(toldOfTheDifference, clientCompresses) << "the client names the difference when it compresses";
        network->server->Destroy(*mover->GetComponent<NetworkObject>());
        ASSERT_TRUE(Until([&] { return client.manager->spawns.count(id) == 0; }));
    }
}

// A client whose setting differs from the server's sends the plain form, which the server takes.
TEST_F(ObjectTest, AnOwnerWhoseCompressionDiffersSendsThePlainForm) {
    int made = 0;
    NetworkTemplates::Register("Walker", [&made] {
        auto* go = ObjectTests::MakeNetworked<TestPlayer, NetworkTransform>("Walker");
        auto* t = go->GetComponent<NetworkTransform>();
        t->syncDirection = SyncMode::ClientToServer;
        // The server's instance is made first, the client's copy after it.
        t->compression = Coarse(made++ == 0 ? 0.05f : 0.02f);
        return go;
    });
    StartServer();
    network->player->GetComponent<NetworkObject>()->assetId = "Walker";
    NetTest::LogRecorder log;
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));
    TestPlayer* own = client.Own();
    const V goal(3.013f, -0.021f, -2.037f);
    own->transform()->SetLocalPosition(goal);
    auto* onServer = network->server->spawns.at(own->objectId())->sceneObject()->GetComponent<NetworkTransform>();
    EXPECT_TRUE(Until([&] { return onServer->transform()->localPosition() == goal; }));
    EXPECT_EQ(onServer->droppedCompressedUpdates, 0u);
    EXPECT_EQ(made, 2);
}

// A server whose own transform went NaN (a game fault) sends nothing compressed until it is finite
// again: no client ever holds a NaN, and the fault is reported.
TEST_F(ObjectTest, ACompressedTransformThatIsNotFiniteIsNotSent) {
    const TransformCompression setting = Coarse();
    NetworkTemplates::Register("Mover", [setting] {
        auto* go = ObjectTests::MakeNetworked<NetworkTransform>("Mover");
        go->GetComponent<NetworkTransform>()->compression = setting;
        return go;
    });
    StartServer();
    Engine::SceneObject* mover = NetworkTemplates::Instantiate("Mover");
    mover->GetComponent<NetworkObject>()->assetId = "Mover";
    network->server->Spawn(mover, nullptr);
    const std::uint32_t id = mover->GetComponent<NetworkObject>()->objectId;
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.manager->spawns.count(id) == 1; }));
    auto* copy = client.manager->spawns.at(id)->sceneObject()->GetComponent<NetworkTransform>();

    NetTest::LogRecorder log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN compares as unchanged, so it would go out as the pose of the stop after a move.
    mover->transform()->SetLocalPosition(V(1.0f, 0.0f, 2.0f));
    ASSERT_TRUE(Until([&] { return copy->transform()->localPosition() == V(1.0f, 0.0f, 2.0f); }));
    // Right after the server sent a move, so that its next update is that stop.
    auto* sender = mover->GetComponent<NetworkTransform>();
    mover->transform()->SetLocalPosition(V(1.5f, 0.0f, 2.0f));
    ASSERT_TRUE(Until([&] { return sender->lastSnapshot.position == V(1.5f, 0.0f, 2.0f); }));
    mover->transform()->SetLocalPosition(V(1.0f, nan, 2.0f));
    For(0.5);
    const V p = copy->transform()->localPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const auto& line) {
        return line.message.find("not finite cannot be compressed") != std::string::npos;
    }));
    const V back(2.0f, 1.0f, -3.0f);  // on the grid, so it arrives exactly
    mover->transform()->SetLocalPosition(back);
    EXPECT_TRUE(Until([&] { return copy->transform()->localPosition() == back; }));
    EXPECT_EQ(copy->droppedCompressedUpdates, 0u);
}
