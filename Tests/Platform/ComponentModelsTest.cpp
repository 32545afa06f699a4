// The component models the debugger inspects: what they do over time and at their limits.
#include <gtest/gtest.h>

#include <corvane/platform/Audio/AudioClip.h>
#include <corvane/platform/Audio/AudioSource.h>
#include <corvane/platform/Components/CharacterController.h>
#include <corvane/platform/Components/EngineComponents.h>
#include <corvane/platform/Components/Light.h>
#include <corvane/platform/Components/ParticleSystem.h>
#include <corvane/platform/Components/TimelineDirector.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/UI/Slider.h>
#include "PlatformFixture.h"

namespace {

using Engine::SceneObject;

class ComponentModelsTest : public PlatformTest {};

TEST_F(ComponentModelsTest, ParticleCountFollowsEmissionLifetimeAndStop) {
    // One emitter is driven by Simulate alone, so each count follows from the running total of
    // simulated time. At 10 particles a second, 0.55 s gives 5.5, rounded down to 5.
    auto* system = SceneObject::Create("Sparks")->AddComponent<Engine::ParticleSystem>();
    system->playOnAwake = false;
    system->emissionRate = 10.0f;
    system->main.lifetime = 2.0f;
    system->main.loop = false;
    system->main.duration = 1.0f;
    system->Play();
    system->Simulate(0.55f);
    EXPECT_EQ(system->particleCount(), 5);
    system->Simulate(1.0f);  // emission ended at 1 s; all ten still alive
    EXPECT_EQ(system->particleCount(), 10);
    // Pausing keeps the ten live particles and holds the emitter's clock, so the five seconds
    // passed to Simulate next are not added to its age.
    system->Pause();
    system->Simulate(5.0f);  // paused: nothing moves
    EXPECT_EQ(system->particleCount(), 10);
    // Play after Pause carries on from 1.55 s instead of starting again; the counts below depend
    // on that. At 2.55 s whatever was emitted before 0.55 s has outlived its 2 s, which leaves 10
    // * (1.0 - 0.55) = 4.5, so 4.
    system->Play();
    system->Simulate(1.0f);  // 2.55 s: the first half second's particles have died
    EXPECT_EQ(system->particleCount(), 4);
    // The total is now 3.55 s, beyond the 1 s of emission plus 2 s of life, so the last particle
    // is gone and isPlaying turns false without a Stop call.
    system->Simulate(1.0f);  // past duration + lifetime: a one-shot emitter stops by itself
    EXPECT_FALSE(system->isPlaying());
    EXPECT_EQ(system->particleCount(), 0);

    // Looping emission with a 2 s lifetime would hold about 20 particles; the cap keeps the count
    // at 3 however long the simulation runs.
    system->main.maxParticles = 3;
    system->main.loop = true;
    system->Play();
    system->Simulate(10.0f);
    EXPECT_EQ(system->particleCount(), 3);
    // Stop drops the live particles at once, unlike Pause above, which kept them.
    system->Stop();
    EXPECT_EQ(system->particleCount(), 0);
}

TEST_F(ComponentModelsTest, TimelineDirectorWrapModes) {
    auto* director = SceneObject::Create("Intro")->AddComponent<Engine::TimelineDirector>();
    director->duration = 2.0;
    struct Case {
        Engine::DirectorWrapMode mode;
        Engine::PlayState state;
        double time;
    };
    // Each case advances 1.0 + 1.5 = 2.5 s over a 2 s timeline. Hold stays at the end, 2.0, and
    // still counts as playing; Loop wraps to 2.5 - 2.0 = 0.5; None stops and returns to 0.
    for (const Case& c : {Case{Engine::DirectorWrapMode::Hold, Engine::PlayState::Playing, 2.0},
                          Case{Engine::DirectorWrapMode::Loop, Engine::PlayState::Playing, 0.5},
                          Case{Engine::DirectorWrapMode::None, Engine::PlayState::Stopped, 0.0}}) {
        // The cases share one director, so it is stopped first; otherwise a case would begin while
        // the one before it is still playing.
        director->Stop();
        director->wrapMode = c.mode;
        director->Play();
        director->Evaluate(1.0);
        director->Evaluate(1.5);
        // The mode is printed as a number so that a failure tells which case of the loop it came
        // from.
        EXPECT_EQ(director->state(), c.state) << static_cast<int>(c.mode);
        EXPECT_DOUBLE_EQ(director->time(), c.time) << static_cast<int>(c.mode);
    }
    // Driven by the frame loop on game time.
    director->Stop();
    director->wrapMode = Engine::DirectorWrapMode::Hold;
    director->Play();
    Engine::FrameLoop::StepFrames(10, 0.1);
    // Ten frames of 0.1 s make 1.0 s; the tolerance is just over one frame, so the test does not
    // depend on whether the frame in which Play was called counts.
    EXPECT_NEAR(director->time(), 1.0, 0.11);
}

TEST_F(ComponentModelsTest, AudioSourcePlayStatesAndVolume) {
    auto* source = SceneObject::Create("Speaker")->AddComponent<Engine::AudioSource>();
    source->Play();
    EXPECT_FALSE(source->isPlaying()) << "no clip, nothing to play";
    // The source's clip member compares equal to the name given to Create, not to a pointer to the
    // clip.
    source->SetClip(Engine::AudioClip::Create("theme", {1, 100, std::vector<std::int16_t>(1000), "wav"}));
    EXPECT_EQ(source->clip, "theme");
    // The earlier Play without a clip left nothing pending, so the source has to be played again
    // before Pause has something to act on.
    source->Play();
    source->Pause();
    EXPECT_TRUE(source->isPaused());
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    source->UnPause();  // a stopped source stays stopped
    EXPECT_FALSE(source->isPlaying());
    // Volume is clamped to 0..1, not refused: 3 becomes 1 and -1 becomes 0.
    source->SetVolume(3.0f);
    EXPECT_EQ(source->volume(), 1.0f);
    source->SetVolume(-1.0f);
    EXPECT_EQ(source->volume(), 0.0f);
}

TEST_F(ComponentModelsTest, CharacterControllerStandsOnTheGround) {
    auto* object = SceneObject::Create("Player");
    object->transform()->SetPosition({0, 1, 0});
    auto* controller = object->AddComponent<Engine::CharacterController>();
    // A frame must run before Move, because the velocity checked below is the distance moved
    // divided by this frame's 0.25 s.
    Engine::FrameLoop::Step(0.25);
    // From y = 1 a move of -3 would end at -2; the ground at y = 0 stops it after 1. Velocity
    // comes from the distance really covered, (1, -1, 0) / 0.25 = (4, -4, 0), not from the
    // requested -3, which would give -12.
    controller->Move({1, -3, 0});
    EXPECT_EQ(object->transform()->position(), (Engine::Vector3{1, 0, 0}));
    EXPECT_TRUE(controller->isGrounded());
    EXPECT_EQ(controller->velocity(), (Engine::Vector3{4, -4, 0}));
    controller->Move({0, 2, 0});
    EXPECT_FALSE(controller->isGrounded());
}

TEST_F(ComponentModelsTest, SliderClampsAndNotifiesOnChangeOnly) {
    auto* slider = SceneObject::Create("Volume")->AddComponent<Engine::Slider>();
    slider->minValue = 1.0f;
    slider->maxValue = 5.0f;
    int changes = 0;
    slider->onValueChanged.AddListener([&changes](float) { ++changes; });
    // The value is clamped to maxValue before it is stored, so 9 becomes 5 and listeners hear of
    // one change. Setting 5 again equals the stored value and notifies no one.
    slider->SetValue(9.0f);
    EXPECT_EQ(slider->value(), 5.0f);
    slider->SetValue(5.0f);
    EXPECT_EQ(changes, 1);
    slider->wholeNumbers = true;
    // With wholeNumbers set the value is rounded to the nearest integer, 2.6 to 3, not cut down to
    // 2.
    slider->SetValue(2.6f);
    EXPECT_EQ(slider->value(), 3.0f);
}

TEST_F(ComponentModelsTest, BuiltInComponentsCanBeAddedByReflectedType) {
    // Registration has to come first: the lookup by name below relies on the engine's types being
    // known to reflection.
    Engine::RegisterEngineComponents();
    const Engine::Type* light = Engine::Reflection::FindType("Engine.Light");
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->IsAssignableTo<Engine::Component>());
    auto* object = SceneObject::Create("Lamp");
    // The instance is created as a Component and handed over to the object, which returns the
    // attached pointer. The typed GetComponent below must find that same instance, so both ways of
    // adding end in the same place.
    Engine::Component* added = object->AddComponent(light->CreateInstance<Engine::Component>());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(object->GetComponent<Engine::Light>(), added);
    EXPECT_EQ(added->sceneObject(), object);
    // A second transform or nothing at all is refused.
    EXPECT_EQ(object->AddComponent(std::make_unique<Engine::Transform>()), nullptr);
    // An empty pointer yields null like the refused transform, so a failed creation can be passed
    // on without a check in between.
    EXPECT_EQ(object->AddComponent(std::unique_ptr<Engine::Component>()), nullptr);
}

}  // namespace
