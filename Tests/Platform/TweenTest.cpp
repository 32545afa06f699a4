// Tween of an image's fill: linear in game time, a step callback per frame, one completion; it
// stops without completing when the image goes, and runs its course without an image.
#include <gtest/gtest.h>

#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Tween/Tween.h>
#include "PlatformFixture.h"

class TweenTest : public PlatformTest {};

TEST_F(TweenTest, FillMovesLinearlyWithStepsAndOneCompletion) {
    auto* image = Engine::SceneObject::Create("Slider")->AddComponent<Engine::Image>();
    image->SetFillAmount(0.2f);
    std::vector<float> steps;
    int completions = 0;
    auto tween = Engine::Tween::DoFillAmount(image, 1.0f, 0.5f);
    tween.OnUpdate([&] { steps.push_back(image->fillAmount()); }).OnComplete([&] { ++completions; });
    Engine::FrameLoop::StepFrames(3, 0.1);  // the first frame only starts the clock
    ASSERT_FALSE(steps.empty());
    EXPECT_NEAR(steps.back() - steps[steps.size() - 2], 0.16f, 1e-4f);  // 0.8 over 0.5 s, per 0.1 s
    EXPECT_EQ(completions, 0);
    Engine::FrameLoop::StepFrames(6, 0.1);
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(tween.isComplete());
    const auto count = steps.size();
    Engine::FrameLoop::StepFrames(3, 0.1);
    EXPECT_EQ(steps.size(), count);  // nothing after the end
}

TEST_F(TweenTest, DestroyedImageStopsItKilledTweenStopsAndNoImageStillCompletes) {
    auto* object = Engine::SceneObject::Create("Slider");
    auto* image = object->AddComponent<Engine::Image>();
    int completions = 0;
    Engine::Tween::DoFillAmount(image, 1.0f, 0.3f).OnComplete([&] { ++completions; });
    auto killed =
        Engine::Tween::DoFillAmount(Engine::SceneObject::Create("Other")->AddComponent<Engine::Image>(), 1.0f, 0.3f);
    killed.OnComplete([&] { completions += 10; });
    killed.Kill();
    Engine::FrameLoop::Step(0.1);
    Engine::Object::Destroy(object);
    Engine::FrameLoop::StepFrames(6, 0.1);
    EXPECT_EQ(completions, 0);

    int noImage = 0;
    Engine::Tween::DoFillAmount(nullptr, 1.0f, 0.2f).OnComplete([&] { ++noImage; });
    Engine::FrameLoop::StepFrames(5, 0.1);
    EXPECT_EQ(noImage, 1);
}
