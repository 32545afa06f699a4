/*
 * Steps the frame loop by hand and checks the order of its phases, its clocks and the number of
 * physics steps per frame. Behaviours and inserted systems append their names to one shared list,
 * which the fixture clears before each test. Most tests pass the frame's length to Step, so times
 * can be worked out exactly; the last one runs the loop against the real clock. Limits are covered
 * too: a stalled frame, a time scale of zero and a system that throws.
 */
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include "PlatformFixture.h"

using namespace Engine;

namespace {

std::vector<std::string> order;

class Stepper : public Behaviour {
public:
    int fixedSteps = 0;

protected:
    // The checks run inside the physics step because deltaTime changes its meaning there: it reads
    // as the fixed step, not as the frame's length.
    void PhysicsUpdate() override {
        ++fixedSteps;
        EXPECT_TRUE(Time::inFixedTimeStep());
        EXPECT_FLOAT_EQ(Time::deltaTime(), Time::physicsStep());
    }
    void Update() override { order.push_back("Update"); }
    void LateStep() override { order.push_back("LateStep"); }
};

// A plain struct, not a component: inserted systems need just a target and a method to call.
struct Network {
    void EarlyUpdate() { order.push_back("early"); }
    void AfterUpdate() { order.push_back("after"); }
};

class FrameLoopTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        order.clear();
    }
};

}  // namespace

TEST_F(FrameLoopTest, InsertedStepsWrapEveryBehaviourStep) {
    Network net;
    SceneObject::Create("S")->AddComponent<Stepper>();
    EXPECT_TRUE(FrameLoop::AddSystem(LoopPhase::Early, "NetworkEarly", Delegate<>(&net, &Network::EarlyUpdate)));
    EXPECT_TRUE(FrameLoop::AddSystem(LoopPhase::Late, "NetworkLate", Delegate<>(&net, &Network::AfterUpdate)));
    // The same target and method again: not added twice.
    EXPECT_TRUE(FrameLoop::AddSystem(LoopPhase::Early, "NetworkEarly", Delegate<>(&net, &Network::EarlyUpdate)));
    // One of the two entries is NetworkEarly; the other was in the phase before this test added
    // anything. A duplicate would make three.
    EXPECT_EQ(FrameLoop::GetSystems(LoopPhase::Early).size(), 2u);
    FrameLoop::Step(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "Update", "LateStep", "after"}));
    // A newly built delegate finds the registered one, since delegates compare by target and
    // method.
    EXPECT_TRUE(FrameLoop::RemoveSystem(LoopPhase::Early, Delegate<>(&net, &Network::EarlyUpdate)));
    EXPECT_FALSE(FrameLoop::HasSystem(LoopPhase::Early, Delegate<>(&net, &Network::EarlyUpdate)));
}

TEST_F(FrameLoopTest, ClocksFollowTheManualClockAndTimeScale) {
    FrameLoop::Step(0.25);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.25);
    EXPECT_DOUBLE_EQ(Time::unscaledTimeAsDouble(), 0.25);
    // A scale of zero stops game time and makes deltaTime zero, while unscaled and real time go on
    // and the frame is still counted.
    Time::SetTimeScale(0.0f);
    FrameLoop::Step(0.25);
    EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.25);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);
    EXPECT_DOUBLE_EQ(Time::realTimeAsDouble(), 0.5);
    Time::SetTimeScale(2.0f);
    // Game time stood at 0.25; this frame adds 0.25 * 2 = 0.5, giving 0.75. The paused frame added
    // nothing.
    FrameLoop::Step(0.25);
    EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.75);
    EXPECT_EQ(Time::frameCount(), 3);
}

TEST_F(FrameLoopTest, PhysicsStepsFollowGameTime) {
    auto* s = SceneObject::Create("S")->AddComponent<Stepper>();
    FrameLoop::Step(0.001);  // Start runs; no physics step yet
    Time::SetPhysicsStep(0.0625f);
    // 0.25 / 0.0625 = 4 steps. Both numbers are exact in binary, and the 0.001 s from the first
    // frame is too little for a fifth.
    FrameLoop::Step(0.25);
    EXPECT_EQ(s->fixedSteps, 4);
    Time::SetTimeScale(0.0f);
    FrameLoop::Step(0.25);
    EXPECT_EQ(s->fixedSteps, 4);
}

// A stall (the app in the background, a debugger break) reaches game time and physics as one
// frame of at most the longest frame time; unscaled and real time still tell the truth.
TEST_F(FrameLoopTest, LongStallIsCappedForGameTimeAndPhysicsButNotForUnscaledTime) {
    auto* s = SceneObject::Create("S")->AddComponent<Stepper>();
    FrameLoop::Step(0.001);
    // The short first frame gets Start out of the way; steps and game time are then measured as
    // differences from here.
    const int before = s->fixedSteps;
    const double gameBefore = Time::timeAsDouble();
    EXPECT_FLOAT_EQ(Time::maximumDeltaTime(), 1.0f / 3.0f);

    FrameLoop::Step(600.0);

    // The whole steps that fit into the capped frame, plus one for time carried over from earlier
    // frames. Uncapped, 600 s would run far more.
    const int capSteps = static_cast<int>(Time::maximumDeltaTime() / Time::physicsStep()) + 1;
    EXPECT_GT(s->fixedSteps - before, 0);
    EXPECT_LE(s->fixedSteps - before, capSteps);
    EXPECT_NEAR(Time::timeAsDouble() - gameBefore, 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(Time::deltaTime(), 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 600.0f, 1e-3f);
    EXPECT_NEAR(Time::unscaledTimeAsDouble(), 600.001, 1e-9);
    EXPECT_NEAR(Time::realTimeAsDouble(), 600.001, 1e-9);

    // The cap applies before the time scale; short frames are untouched.
    Time::SetTimeScale(2.0f);
    // min(600, 1/3) * 2 = 2/3. Were the cap applied after the scale, this would be 1/3.
    FrameLoop::Step(600.0);
    EXPECT_NEAR(Time::deltaTime(), 2.0f / 3.0f, 1e-6f);
    // 0.125 s is below the cap, so only the scale acts: 0.25.
    FrameLoop::Step(0.125);
    EXPECT_NEAR(Time::deltaTime(), 0.25f, 1e-6f);
    // 0.001 + 600 + 600 + 0.125: unscaled time adds up the full frames, free of both cap and
    // scale.
    EXPECT_NEAR(Time::unscaledTimeAsDouble(), 1200.126, 1e-9);
}

TEST_F(FrameLoopTest, MaximumDeltaTimeIsSettableAndRefusesNonPositiveValues) {
    // Zero and negative values are ignored and the former limit stays.
    Time::SetMaximumDeltaTime(0.0f);
    Time::SetMaximumDeltaTime(-1.0f);
    EXPECT_FLOAT_EQ(Time::maximumDeltaTime(), 1.0f / 3.0f);
    Time::SetMaximumDeltaTime(0.1f);
    FrameLoop::Step(5.0);
    EXPECT_NEAR(Time::timeAsDouble(), 0.1, 1e-6);
    // Reset brings back the default limit, so a changed one does not carry over.
    Application::Reset();
    EXPECT_FLOAT_EQ(Time::maximumDeltaTime(), 1.0f / 3.0f);
}

TEST_F(FrameLoopTest, ThrowingSystemIsLoggedAndTheFrameGoesOn) {
    SceneObject::Create("S")->AddComponent<Stepper>();
    FrameLoop::AddSystem(LoopPhase::Early, "bad", Delegate<>(&order, [] { throw std::runtime_error("bad step"); }));
    FrameLoop::Step(0.1);
    // The exception ends only the system that threw; the behaviours' steps still run in the same
    // frame.
    EXPECT_EQ(order, (std::vector<std::string>{"Update", "LateStep"}));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].text.find("bad step"), std::string::npos);
}

TEST_F(FrameLoopTest, RealLoopStopsAfterItsTimeAndQuits) {
    SceneObject::Create("S")->AddComponent<Stepper>();
    // Run returns the number of frames it made and leaves the application quitting, so nothing has
    // to call Quit here.
    const auto frames = FrameLoop::Run(0.1, 200);
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(Application::isQuitting());
    EXPECT_GE(Time::realTimeAsDouble(), 0.1);
}
