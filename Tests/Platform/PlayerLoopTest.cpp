/*
 * Steps the frame loop with fixed durations and compares what ran, and when, with exact
 * expectations. A behaviour and a plain object write to one file-level list, so behaviour steps
 * and inserted systems share a single timeline. The fixture empties that list before a test
 * starts. The last test lets the loop run against real time instead.
 */
#include "PlatformFixture.h"
#include "Platform/GameObject.h"
#include "Platform/PlayerLoop.h"
#include "Platform/Time.h"

using namespace Engine;

namespace {

std::vector<std::string> order;

class Stepper : public Behaviour {
public:
    int fixedSteps = 0;

protected:
    // Writes nothing to the list: the number of physics steps depends on the length of the frame,
    // which would make the expected order vary. Inside this step deltaTime reads as the fixed
    // step.
    void FixedUpdate() override {
        ++fixedSteps;
        EXPECT_TRUE(Time::inFixedTimeStep());
        EXPECT_FLOAT_EQ(Time::deltaTime(), Time::fixedDeltaTime());
    }
    void Update() override { order.push_back("Update"); }
    void LateUpdate() override { order.push_back("LateUpdate"); }
};

struct Network {
    void EarlyUpdate() { order.push_back("early"); }
    void AfterUpdate() { order.push_back("after"); }
};

class PlayerLoopTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The list outlives a test, so entries left by the previous one must go.
        order.clear();
    }
};

} // namespace

TEST_F(PlayerLoopTest, InsertedStepsWrapEveryBehaviourStep) {
    Network net;
    GameObject::Create("S")->AddComponent<Stepper>();
    EXPECT_TRUE(PlayerLoop::AddSystem(LoopPhase::EarlyUpdate, "NetworkEarly", Delegate<>(&net, &Network::EarlyUpdate)));
    EXPECT_TRUE(PlayerLoop::AddSystem(LoopPhase::PreLateUpdate, "NetworkLate", Delegate<>(&net, &Network::AfterUpdate)));
    // The same target and method again: not added twice.
    EXPECT_TRUE(PlayerLoop::AddSystem(LoopPhase::EarlyUpdate, "NetworkEarly", Delegate<>(&net, &Network::EarlyUpdate)));
    // Two, not three: one system was already in the phase before this test added its own.
    EXPECT_EQ(PlayerLoop::GetSystems(LoopPhase::EarlyUpdate).size(), 2u);
    PlayerLoop::Step(0.1);
    // The system added to PreLateUpdate runs behind LateUpdate, so it sees the behaviours'
    // finished work.
    EXPECT_EQ(order, (std::vector<std::string>{"early", "Update", "LateUpdate", "after"}));
    EXPECT_TRUE(PlayerLoop::RemoveSystem(LoopPhase::EarlyUpdate, Delegate<>(&net, &Network::EarlyUpdate)));
    EXPECT_FALSE(PlayerLoop::HasSystem(LoopPhase::EarlyUpdate, Delegate<>(&net, &Network::EarlyUpdate)));
}

TEST_F(PlayerLoopTest, ClocksFollowTheManualClockAndTimeScale) {
    PlayerLoop::Step(0.5);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.5);
    EXPECT_DOUBLE_EQ(Time::unscaledTimeAsDouble(), 0.5);
    Time::SetTimeScale(0.0f);
    PlayerLoop::Step(0.5);
    EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.5);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.5f);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartupAsDouble(), 1.0);
    Time::SetTimeScale(2.0f);
    PlayerLoop::Step(0.5);
    // 0.5 from the first step, 0 from the paused one and 0.5 * 2 from the last. Frames are counted
    // even while time stands still.
    EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 1.5);
    EXPECT_EQ(Time::frameCount(), 3);
}

TEST_F(PlayerLoopTest, PhysicsStepsFollowGameTime) {
    auto* s = GameObject::Create("S")->AddComponent<Stepper>();
    PlayerLoop::Step(0.001);  // Start runs; no physics step yet
    Time::SetFixedDeltaTime(0.25f);
    PlayerLoop::Step(1.0);
    // One second of game time over a step of 0.25 gives four physics steps.
    EXPECT_EQ(s->fixedSteps, 4);
    Time::SetTimeScale(0.0f);
    PlayerLoop::Step(1.0);
    EXPECT_EQ(s->fixedSteps, 4);
}

TEST_F(PlayerLoopTest, ThrowingSystemIsLoggedAndTheFrameGoesOn) {
    GameObject::Create("S")->AddComponent<Stepper>();
    PlayerLoop::AddSystem(LoopPhase::EarlyUpdate, "bad", Delegate<>(&order, [] { throw std::runtime_error("bad step"); }));
    PlayerLoop::Step(0.1);
    // The exception ends only the system that threw; the behaviours still get their steps in the
    // same frame.
    EXPECT_EQ(order, (std::vector<std::string>{"Update", "LateUpdate"}));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].text.find("bad step"), std::string::npos);
}

TEST_F(PlayerLoopTest, RealLoopStopsAfterItsTimeAndQuits) {
    GameObject::Create("S")->AddComponent<Stepper>();
    const auto frames = PlayerLoop::Run(0.1, 200);
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(Application::isQuitting());
    EXPECT_GE(Time::realtimeSinceStartupAsDouble(), 0.1);
}
