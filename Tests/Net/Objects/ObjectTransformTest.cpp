// Network transforms over real loopback sockets: a server-driven object played back on a
// client through the lossy relay (5 % loss each way, 100 ms round trip) stays near its true
// path and never moves backwards along it; a client-driven object reaches the server and, by
// the relay, the other clients, while its owner ignores the echo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "Apps/UdpTool/LossyRelay.h"
#include <corvane/net/objects/NetworkTransform.h>
#include "Tests/Net/Support/ObjectFixture.h"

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
    NetworkObject* copy = client.manager->spawns.at(id).get();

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
    TestPlayer* own = StartWalkers([](NetworkTransform& t) {
        t.syncDirection = SyncMode::ClientToServer;
        t.rotationSync = true;
    });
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

// What the server takes from the owner of a client-driven object: non-finite values are refused
// whole and not relayed; with bounds and a speed limit set, teleports and moves out of the box are
// clamped before they are stored and relayed; with both off (the default) a jump is taken as sent.
TEST_F(ObjectTest, AClientDrivenTransformRefusesNonFiniteValuesAndClampsTeleports) {
    TestPlayer* own = StartWalkers([](NetworkTransform& t) {
        t.syncDirection = SyncMode::ClientToServer;
        t.rotationSync = true;
        t.scaleSync = true;
    });
    ASSERT_NE(own, nullptr);
    const std::uint32_t id = own->objectId();
    auto* sender = own->GetComponent<NetworkTransform>();
    auto* onServer = network->server->spawns.at(id)->sceneObject()->GetComponent<NetworkTransform>();
    auto* onOther = clients[1]->Player(id)->GetComponent<NetworkTransform>();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using V = Engine::Vector3;
    using Q = Engine::Quaternion;
    struct Case {
        const char* what;
        bool constrained;  // bounds [-5, 5] and 10 units/s
        std::optional<V> position;
        std::optional<Q> rotation;
        std::optional<V> scale;
        enum { Refused, Clamped, Taken } outcome;
    };
    const Q upright(1.0f, 0.0f, 0.0f, 0.0f);
    const std::vector<Case> cases = {
        {"NaN position", false, V(nan, 0, 0), std::nullopt, std::nullopt, Case::Refused},
        {"infinite rotation", false, std::nullopt, Q(inf, 0, 0, 1), std::nullopt, Case::Refused},
        {"NaN scale beside a good position", false, V(1, 0, 0), upright, V(1, nan, 1), Case::Refused},
        {"a move within the limits", true, V(1, 0, 1), upright, V(1, 1, 1), Case::Taken},
        {"teleport faster than the speed limit", true, V(-60, 0, 1), upright, V(1, 1, 1), Case::Clamped},
        {"just inside the bounds", true, V(1, 0, 4.9f), std::nullopt, std::nullopt, Case::Taken},
        {"past the bounds", true, V(1, 0, 5.5f), std::nullopt, std::nullopt, Case::Clamped},
        {"teleport with the limits off", false, V(100, 0, 0), upright, V(1, 1, 1), Case::Taken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        onServer->useBounds = c.constrained;
        onServer->boundsMin = V(-5.0f);
        onServer->boundsMax = V(5.0f);
        onServer->maxSpeed = c.constrained ? 10.0f : 0.0f;
        For(0.3);  // a few ticks between updates: the speed limit has time to cover
        const std::uint64_t refused = onServer->refusedUpdates;
        const std::uint64_t clamped = onServer->clampedUpdates;
        const std::uint64_t accepted = onServer->acceptedUpdates;
        const V before = onServer->transform()->localPosition();
        const auto settled = [&] {
            For(0.6);  // both sides play the new sample to its end
            return onServer->transform()->localPosition();
        };
        sender->ClientToServerSync(c.position, c.rotation, c.scale);
        if (c.outcome == Case::Refused) {
            ASSERT_TRUE(Until([&] { return onServer->refusedUpdates > refused; }, 5.0));
            EXPECT_EQ(settled(), before);
            EXPECT_EQ(onServer->acceptedUpdates, accepted);
            EXPECT_EQ(onOther->transform()->localPosition(), before);  // nothing was relayed
            continue;
        }
        ASSERT_TRUE(Until([&] { return onServer->acceptedUpdates > accepted; }, 5.0));
        const V got = settled();
        EXPECT_LT(glm::distance(onOther->transform()->localPosition(), got), 1e-3f);  // relayed as accepted
        if (c.outcome == Case::Taken) {
            EXPECT_LT(glm::distance(got, *c.position), 1e-3f);
            EXPECT_EQ(onServer->clampedUpdates, clamped);
        } else {
            EXPECT_EQ(onServer->clampedUpdates, clamped + 1);
            EXPECT_GT(glm::distance(got, *c.position), 0.1f);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(got[axis], -5.0f);
                EXPECT_LE(got[axis], 5.0f);
            }
            // Moved towards where the client asked, never past it.
            EXPECT_LT(glm::distance(got, *c.position), glm::distance(before, *c.position));
        }
    }
    // Every position the other client was given is a finite one.
    for (std::size_t i = 0; i < onOther->clientSnapshots.Count(); ++i) {
        const V p = onOther->clientSnapshots[i].position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// The time a client stamps on its batches is the client's to choose: a huge or NaN stamp must
// neither buy a teleport past the speed limit nor switch the limit off for later updates.
TEST_F(ObjectTest, AForgedBatchTimeDoesNotLiftTheSpeedLimit) {
    TestPlayer* own = StartWalkers([](NetworkTransform& t) { t.syncDirection = SyncMode::ClientToServer; });
    ASSERT_NE(own, nullptr);
    const std::uint32_t id = own->objectId();
    auto* sender = own->GetComponent<NetworkTransform>();
    auto* onServer = network->server->spawns.at(id)->sceneObject()->GetComponent<NetworkTransform>();
    auto* onOther = clients[1]->Player(id)->GetComponent<NetworkTransform>();
    onServer->useBounds = true;
    onServer->boundsMin = Engine::Vector3(-100.0f);
    onServer->boundsMax = Engine::Vector3(100.0f);
    onServer->maxSpeed = 10.0f;

    using V = Engine::Vector3;
    const auto move = [&](V to, std::optional<double> stamp) {
        For(0.3);
        const std::uint64_t seen = onServer->acceptedUpdates + onServer->refusedUpdates;
        if (stamp) {
            // The next batch on each channel starts with this time (what a hostile client writes).
            for (Channel channel : {Channel::Reliable, Channel::Unreliable})
                clients[0]->manager->connection->GetWriterPack(channel).WriteEnqueue(ArraySegment(), *stamp);
        }
        sender->ClientToServerSync(to, std::nullopt, std::nullopt);
        EXPECT_TRUE(Until([&] { return onServer->acceptedUpdates + onServer->refusedUpdates > seen; }, 5.0));
        For(0.6);
        return onServer->transform()->localPosition();
    };
    struct Case {
        const char* what;
        V to;
        std::optional<double> stamp;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"a first, honest step", V(1, 0, 0), std::nullopt},
        {"a teleport stamped NaN", V(80, 0, 0), nan},
        {"an honest teleport after the NaN", V(-80, 0, 0), std::nullopt},
        {"a teleport stamped a day later", V(80, 0, 80), 86400.0 * 365},
        {"an honest teleport after it", V(-80, 0, -80), std::nullopt},
        {"a teleport stamped infinity", V(80, 80, 0), std::numeric_limits<double>::infinity()},
        {"an honest teleport after infinity", V(-80, -80, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const V before = onServer->transform()->localPosition();
        const V got = move(c.to, c.stamp);
        ASSERT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z));
        // At 10 units a second, about a second of real time passed between two updates.
        EXPECT_LT(glm::distance(got, before), 20.0f);
        const V relayed = onOther->transform()->localPosition();
        EXPECT_LT(glm::distance(relayed, got), 0.05f);  // relayed as accepted
    }
}
