#include <gtest/gtest.h>

#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/Entity/Component.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/framework/Entity/EntityExtensions.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>

namespace EntityTests {

// Declared ahead because the two types refer to each other: Armor names its owner type and Knight
// points to its Armor.
class Knight;
class Armor : public Corvane::Component<Knight> {
public:
    static inline int destroyed = 0;

protected:
    void OnDestroy() override { ++destroyed; }
};

class Knight : public Corvane::Entity {
public:
    // Filled by injection when the entity is added to a scene object. The component belongs to the
    // entity manager, not to the Knight.
    Armor* armor = nullptr;
    static void Reflect(Engine::TypeBuilder<Knight>& type) {
        type.Field("armor", &Knight::armor, Engine::InjectAttribute());
    }
};

}  // namespace EntityTests

ENGINE_TYPE("EntityTests", EntityTests::Knight, Corvane::Entity);

using namespace EntityTests;

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
        Corvane::FrameworkBoot::Boot();
        Armor::destroyed = 0;
    }
    void TearDown() override {
        // The framework goes down before the scene objects are reset, the reverse of the set-up.
        Corvane::FrameworkBoot::Shutdown();
        Engine::Application::Reset();
    }
};

TEST_F(EntityTest, CreationInjectsAndDestructionDestroysComponents) {
    auto* go = Engine::SceneObject::Create("Knight");
    auto* knight = go->AddComponent<Knight>();
    ASSERT_NE(knight->armor, nullptr);
    EXPECT_EQ(knight->armor->owner(), knight);
    EXPECT_EQ(Corvane::FindComponent<Armor>(knight), knight->armor);
    EXPECT_TRUE(Corvane::GlobalManager::Entity()->Contains(knight));
    Engine::Object::Destroy(go);
    // No frame has been stepped since, so the destroy step ran inside the Destroy call.
    EXPECT_EQ(Armor::destroyed, 1);
    EXPECT_FALSE(Corvane::GlobalManager::Entity()->Contains(knight));
}

TEST_F(EntityTest, AfterQuitStartsDestroyingAnEntityLeavesTheManagerAlone) {
    auto* knight = Engine::SceneObject::Create("Knight")->AddComponent<Knight>();
    // Fetched while the global instance is still set, so that the manager can be inspected after
    // it is cleared.
    auto* manager = Corvane::GlobalManager::Entity();
    Corvane::GlobalManager::SetInstance(nullptr);  // what quitting does first
    // With no global instance the lookup returns null, even though the component exists.
    EXPECT_EQ(Corvane::FindComponent<Armor>(knight), nullptr);
    Engine::Object::Destroy(knight);
    EXPECT_EQ(Armor::destroyed, 0);
    EXPECT_TRUE(manager->Contains(knight));
}

TEST_F(EntityTest, ManagerDisableStepDestroysEverything) {
    auto* a = Engine::SceneObject::Create("A")->AddComponent<Knight>();
    auto* b = Engine::SceneObject::Create("B")->AddComponent<Knight>();
    auto* manager = Corvane::GlobalManager::Entity();
    manager->OnDisable();
    // Two knights with one injected Armor each.
    EXPECT_EQ(Armor::destroyed, 2);
    EXPECT_FALSE(manager->Contains(a));
    EXPECT_FALSE(manager->Contains(b));
    Engine::FrameLoop::Step(0.016);  // deferred frees run in the frame loop
}
