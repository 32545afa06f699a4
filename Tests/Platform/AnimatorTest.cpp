// Animator: states advance with the frame loop's clock and speed, Play switches at once,
// parameters keep their kinds, transitions fire on conditions and consume triggers.
#include <gtest/gtest.h>

#include <corvane/platform/Animation/Animator.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include "PlatformFixture.h"

using Engine::Animator;
using Engine::AnimatorConditionMode;
using Engine::AnimatorParameterType;

// Each test gets a fresh scene object from MakeAnimator and drives time itself, through
// FrameLoop::Step where the frame loop matters and through Advance where only the state machine
// does.
class AnimatorTest : public PlatformTest {
protected:
    // Layer 0 gets a looping one-second "Idle" and a half-second "10001Fade" that does not loop.
    // The order matters: the first state added is the one an animator starts in, and the tests
    // rely on that being "Idle".
    Animator* MakeAnimator() {
        auto* animator = Engine::SceneObject::Create("Loading")->AddComponent<Animator>();
        animator->AddState("Idle", 1.0f, 0, true);
        animator->AddState("10001Fade", 0.5f);
        return animator;
    }
};

TEST_F(AnimatorTest, PlayedStateAdvancesWithFramesAndSpeed) {
    Animator* animator = MakeAnimator();
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Idle");  // first state is the default
    animator->Play("10001Fade");
    Engine::FrameLoop::Step(0.1);  // first frame: the behaviour starts and updates
    Engine::FrameLoop::Step(0.1);
    auto info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(info.name, "10001Fade");
    EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base Layer.10001Fade"));
    EXPECT_EQ(info.shortNameHash, Animator::StringToHash("10001Fade"));
    // Kept as a baseline, so that the speed check below measures one step's difference and does
    // not depend on how much time the first frame counted.
    const float afterTwo = info.normalizedTime;
    EXPECT_GT(afterTwo, 0.0f);
    animator->SetSpeed(2.0f);
    Engine::FrameLoop::Step(0.1);
    // One step of 0.1 s at speed 2 is 0.2 s of play, and 0.2 / 0.5 s of state length gives 0.4.
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).normalizedTime - afterTwo, 0.4f, 1e-4f);
    Engine::FrameLoop::StepFrames(10, 0.1);  // a state that does not loop stops at its end
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);

    animator->SetEnabled(false);  // a disabled animator stands still
    // Play still switches state and start time while the animator is disabled; the step after it
    // must leave the 0.25 untouched.
    animator->Play("Idle", 0, 0.25f);
    Engine::FrameLoop::Step(0.1);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
}

TEST_F(AnimatorTest, LoopingStateKeepsCountingAndLayersKeepWeights) {
    Animator* animator = MakeAnimator();
    const int upper = animator->AddLayer("Upper", 0.3f);
    ASSERT_TRUE(animator->AddState("Wave", 2.0f, upper, true));
    // Normalized time is elapsed time over the state's length and is not wrapped when looping: 2.5
    // s gives 2.5 for the 1 s "Idle" and 1.25 for the 2 s "Wave".
    animator->Advance(2.5f);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 2.5f);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(upper).normalizedTime, 1.25f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(upper), 0.3f);
    // Weights are clamped, so 7 is stored as 1.
    animator->SetLayerWeight(upper, 7.0f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(upper), 1.0f);
    EXPECT_EQ(animator->GetLayerIndex("Upper"), upper);
    EXPECT_EQ(animator->layerCount(), 2);
}

TEST_F(AnimatorTest, UnknownStatesAndParameterKindsWarnAndChangeNothing) {
    Animator* animator = MakeAnimator();
    animator->AddParameter("Speed", AnimatorParameterType::Float);
    // Four bad calls follow: an unknown state, a layer that does not exist, an integer set on a
    // float parameter and an unknown parameter. Each must log exactly one warning, which makes the
    // count of four below.
    animator->Play("Missing");
    animator->Play("Idle", 3);
    animator->SetInteger("Speed", 4);
    animator->SetFloat("Nope", 1.0f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Idle");
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 0.0f);
    ASSERT_EQ(logs.size(), 4u);
    for (const auto& line : logs) EXPECT_EQ(line.type, Engine::LogLevel::Warning);
    // The refused additions come after the log count, so whatever they log cannot disturb it.
    EXPECT_FALSE(animator->AddState("Idle", 1.0f));  // duplicate
    EXPECT_FALSE(animator->AddState("Zero", 0.0f));  // no length
    EXPECT_FALSE(animator->AddParameter("Speed", AnimatorParameterType::Int));
}

TEST_F(AnimatorTest, TransitionsFollowConditionsAndConsumeTriggers) {
    Animator* animator = MakeAnimator();
    animator->AddParameter("Fade", AnimatorParameterType::Trigger);
    animator->AddParameter("Level", AnimatorParameterType::Int);
    ASSERT_TRUE(animator->AddTransition("Idle", "10001Fade", {{"Fade", AnimatorConditionMode::If, 0}}, 0.2f));
    // This way back needs "Level" above 2 and the state played to its end (exit time 1), and it
    // switches without a blend.
    ASSERT_TRUE(
        animator->AddTransition("10001Fade", "Idle", {{"Level", AnimatorConditionMode::Greater, 2}}, 0.0f, 1.0f));

    animator->Advance(0.1f);
    EXPECT_FALSE(animator->IsInTransition(0));
    animator->SetTrigger("Fade");
    animator->Advance(0.1f);
    ASSERT_TRUE(animator->IsInTransition(0));
    EXPECT_FALSE(animator->GetTrigger(Animator::StringToHash("Fade")));  // consumed
    EXPECT_EQ(animator->GetNextAnimatorStateInfo(0).name, "10001Fade");
    EXPECT_EQ(animator->GetAnimatorTransitionInfo(0).fullPathHash,
              Animator::StringToHash("Base Layer.Idle -> Base Layer.10001Fade"));
    // Longer than the 0.2 s blend, so the transition must be over and the target state current.
    animator->Advance(0.25f);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "10001Fade");

    animator->SetInteger("Level", 3);  // the condition holds, the exit time not yet
    // At most 0.1 + 0.25 + 0.1 = 0.45 s of the 0.5 s state have played here, which is short of the
    // exit time.
    animator->Advance(0.1f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "10001Fade");
    animator->Advance(0.5f);
    // A further small step, so the check does not depend on whether the exit is taken in the step
    // that reaches the end or in the next one.
    animator->Advance(0.01f);
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Idle");
}
