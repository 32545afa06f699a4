// Network transforms over real loopback sockets: a server-driven object played back on a
// client through the lossy relay (5 % loss each way, 100 ms round trip) stays near its true
// path and never moves backwards along it; a client-driven object reaches the server and, by
// the relay, the other clients, while its owner ignores the echo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Apps/UdpTool/LossyRelay.h"
#include "Net/Entity/NetworkTransform.h"
#include "Tests/Net/ObjectFixture.h"

using namespace Corvane::Net;
using ObjectTests::TestClient;
using ObjectTests::TestPlayer;

namespace {

constexpr float Radius = 5.0f;
constexpr double AngularSpeed = 1.0;  // radians per second

Engine::Vector3 OnCircle(double angle) {
    return {Radius * static_cast<float>(std::cos(angle)), Radius * static_cast<float>(std::sin(angle)), 0.0f};
}

}  // namespace

TEST_F(ObjectTest, TransformPlaybackThroughALossyLinkStaysNearTheTruePathAndNeverGoesBack) {
    NetworkTemplates::Register("Mover", [] { return ObjectTests::MakeNetworked<NetworkTransform>("Mover"); });
    StartServer();
    Corvane::UdpTool::RelaySetting setting;
    setting.targetPort = ServerPort();
    setting.lossPercent = 5;
    setting.roundTripMs = 100;
    setting.seed = 12;
    Corvane::UdpTool::LossyRelay relay(setting);
    std::string error;
    ASSERT_TRUE(relay.Start(error)) << error;

    auto* mover = ObjectTests::MakeNetworked<NetworkTransform>("Mover");
    mover->GetComponent<NetworkObject>()->assetId = "Mover";
    mover->transform()->SetLocalPosition(OnCircle(0));
    network->server->Spawn(mover, nullptr);
    const std::uint32_t id = mover->GetComponent<NetworkObject>()->objectId;

    auto& client = AddClient();
    client.Connect(relay.Port());
    ASSERT_TRUE(Until([&] { return client.manager->spawns.count(id) == 1; }, 15.0));
    NetworkObject* copy = client.manager->spawns.at(id);

    // The server moves the object along the circle; the client's copy is sampled every frame.
    const double start = Engine::Time::unscaledTimeAsDouble();
    double lastAngle = -1;
    double worstOffPath = 0;
    double worstLag = 0;
    int samples = 0;
    int moved = 0;
    while (Engine::Time::unscaledTimeAsDouble() - start < 4.0) {
        const double trueAngle = (Engine::Time::unscaledTimeAsDouble() - start) * AngularSpeed;
        mover->transform()->SetLocalPosition(OnCircle(trueAngle));
        Step();
        const Engine::Vector3 seen = copy->transform()->localPosition();
        const double angle = std::atan2(seen.y, seen.x);
        const double unwrapped = angle < -0.5 ? angle + 2 * M_PI : angle;  // 4 s < one turn
        worstOffPath = std::max(
            worstOffPath, std::fabs(std::hypot(double(seen.x), double(seen.y)) - Radius) + std::fabs(double(seen.z)));
        if (Engine::Time::unscaledTimeAsDouble() - start > 1.0) {
            // Past the start-up: never backwards along the path, and not far behind it.
            EXPECT_GE(unwrapped, lastAngle - 1e-4) << "at sample " << samples;
            worstLag = std::max(worstLag, trueAngle - unwrapped);
            ++samples;
            if (unwrapped > lastAngle + 1e-6) ++moved;
        }
        lastAngle = unwrapped;
    }
    relay.Stop();
    std::printf("largest distance from the path %.4f, largest lag %.3f rad over %d samples\n", worstOffPath, worstLag,
                samples);
    // Linear interpolation between samples at most a few lost ticks apart cuts the circle by
    // well under 0.1 units; the playback runs one buffer time (two ticks) plus half the round
    // trip behind, far less than 1 s (1 radian) even on a loaded machine.
    EXPECT_LT(worstOffPath, 0.1);
    EXPECT_LT(worstLag, 1.0);
    EXPECT_GT(worstLag, 0.0);
    EXPECT_GT(moved, samples / 4);
    const auto stats = relay.Stats();
    EXPECT_GT(stats.lost[1], 0u);  // the link did lose datagrams on the way to the client
}

TEST_F(ObjectTest, AClientDrivenTransformReachesTheServerAndTheOtherClients) {
    NetworkTemplates::Register("Walker", [] {
        auto* go = ObjectTests::MakeNetworked<TestPlayer, NetworkTransform>("Walker");
        go->GetComponent<NetworkTransform>()->syncDirection = SyncMode::ClientToServer;
        go->GetComponent<NetworkTransform>()->rotationSync = true;
        return go;
    });
    StartServer();
    network->player->GetComponent<NetworkObject>()->assetId = "Walker";
    for (int i = 0; i < 2; ++i) Join();
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return c->manager->spawns.size() == 2; });
    }));
    TestPlayer* own = clients[0]->Own();
    ASSERT_NE(own, nullptr);
    const std::uint32_t id = own->objectId();
    Engine::Transform* walking = own->transform();
    const Engine::Vector3 goal(3.0f, 0.0f, -2.0f);
    const Engine::Quaternion turned = glm::angleAxis(1.0f, Engine::Vector3(0, 1, 0));
    walking->SetLocalPosition(goal);
    walking->SetLocalRotation(turned);
    Engine::Transform* onServer = network->server->spawns.at(id)->transform();
    Engine::Transform* onOther = clients[1]->Player(id)->transform();
    ASSERT_TRUE(Until([&] {
        return glm::distance(onServer->localPosition(), goal) < 1e-3f &&
               glm::distance(onOther->localPosition(), goal) < 1e-3f &&
               std::fabs(glm::dot(onOther->localRotation(), turned)) > 0.9999f;
    }));
    // The owner was never pulled back by the relay of its own movement.
    EXPECT_EQ(walking->localPosition(), goal);
    EXPECT_TRUE(own->GetComponent<NetworkTransform>()->clientSnapshots.Empty());
}
