/*
 * Checks the scene manager's per-type object registry and the effect of its isLoading flag on
 * state machines, using a booted framework without any sample content. Objects are registered by
 * hand and looked up by type, and the flag is set directly instead of through a real load. Each
 * test boots the framework afresh, so registrations do not carry over from one to the next.
 */
#include <gtest/gtest.h>

#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/framework/Entity/EntityExtensions.h>
#include <corvane/framework/StateMachine/State.h>
#include <corvane/framework/StateMachine/StateMachine.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>

namespace SceneManagerTests {
class Spawner : public Corvane::Entity {};
class Camera : public Corvane::Entity {};

// Lives outside the fixture, so it keeps its value between tests; a test that reads it must set it
// to zero first.
int entered = 0;
class Ready : public Corvane::State<Spawner> {
protected:
    void OnEnter() override { ++entered; }
    void OnUpdate() override {}
    void OnExit() override {}
};
class SpawnerMachine : public Corvane::StateMachine<Spawner> {};
}  // namespace SceneManagerTests

using namespace SceneManagerTests;

class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
        // Boot follows the reset so that it starts from clean application state, and the manager
        // is fetched only once the framework is up.
        Corvane::FrameworkBoot::Boot();
        scene = Corvane::GlobalManager::Scene();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the framework goes down before the application state beneath it
        // is reset.
        Corvane::FrameworkBoot::Shutdown();
        Engine::Application::Reset();
    }
    Corvane::Core::SceneManager* scene = nullptr;
};

TEST_F(SceneManagerTest, FirstRegistrationWinsUntilUnregistered) {
    auto* first = Engine::SceneObject::Create("S1")->AddComponent<Spawner>();
    auto* second = Engine::SceneObject::Create("S2")->AddComponent<Spawner>();
    EXPECT_EQ(scene->Get<Spawner>(), nullptr);
    scene->Register(first);
    // The slot for Spawner is taken, so this registration is dropped, neither replacing the first
    // nor waiting behind it. That is why Get returns null after UnRegister until second is
    // registered again.
    scene->Register(second);
    EXPECT_EQ(scene->Get<Spawner>(), first);
    EXPECT_EQ(scene->Get<Camera>(), nullptr);
    scene->UnRegister<Spawner>();
    EXPECT_EQ(scene->Get<Spawner>(), nullptr);
    scene->Register(second);
    EXPECT_EQ(scene->Get<Spawner>(), second);
    // Set by hand so that OnDisable has something to clear: it must empty the registry and drop
    // the flag as well.
    scene->isLoading = true;
    scene->OnDisable();
    EXPECT_EQ(scene->Get<Spawner>(), nullptr);
    EXPECT_FALSE(scene->isLoading);
}

TEST_F(SceneManagerTest, RegisteredObjectDestroyedWithItsSceneIsNoLongerHandedOut) {
    auto* spawner = Engine::SceneObject::Create("Spawner")->AddComponent<Spawner>();
    scene->Register(spawner);
    Engine::Object::Destroy(spawner->sceneObject());
    Engine::FrameLoop::Step(0.01);  // its memory is freed at the end of the frame
    EXPECT_EQ(scene->Get<Spawner>(), nullptr);
    // Still registered until its owner removes it: the first registration keeps the slot.
    scene->Register(Engine::SceneObject::Create("Other")->AddComponent<Spawner>());
    EXPECT_EQ(scene->Get<Spawner>(), nullptr);
    // UnRegister works by type and needs no live object, so it can free a slot whose object is
    // already destroyed.
    scene->UnRegister<Spawner>();
    auto* next = Engine::SceneObject::Create("Next")->AddComponent<Spawner>();
    scene->Register(next);
    EXPECT_EQ(scene->Get<Spawner>(), next);
}

TEST_F(SceneManagerTest, StateChangesAreRefusedWhileLoading) {
    auto* spawner = Engine::SceneObject::Create("Spawner")->AddComponent<Spawner>();
    // Only the Spawner was added to the object, so the test relies on this lookup to supply the
    // machine.
    auto* machine = Corvane::FindComponent<SpawnerMachine>(spawner);
    machine->AddState<Ready>();
    entered = 0;
    scene->isLoading = true;
    machine->ChangeState<Ready>();
    EXPECT_EQ(entered, 0);
    EXPECT_EQ(machine->current(), nullptr);
    scene->isLoading = false;
    // The refused change is not kept for later: after this second request entered is 1, not 2.
    machine->ChangeState<Ready>();
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(machine->IsActive<Ready>());
}
