/*
 * Checks how the entity manager creates components on demand and keeps one for each pair of entity
 * and component type. FindComponent returns the existing component or makes a new one, whose owner
 * must be known from its constructor onward, even when one creation starts another. Destroy drops
 * the components of one entity and OnDisable those of all, running their destroy steps. The test
 * components record what they see in fields and statics, which the tests read afterwards. Wrong
 * owners, types that are not components and mismatched attribute types must throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/Entity/AttributeComponent.h>
#include <corvane/framework/Entity/Component.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>

namespace EntityManagerTests {

// Two kinds of entity, so that a component bound to Hero can be requested for an owner that does
// not fit.
class Hero : public Corvane::Entity {};
class Monster : public Corvane::Entity {};

// Records what its owner was while it was being created.
class Health : public Corvane::Component<Hero> {
public:
    // Reads the owner inside the constructor, so the manager must have made it available before
    // the object is built.
    Health() : ownerInConstructor(owner()) {}
    Hero* ownerInConstructor;
    Hero* ownerInAwake = nullptr;
    // Static so that the count outlives the components; SetUp resets it for each test.
    static inline int destroyed = 0;

protected:
    void OnCreate() override { ownerInAwake = owner(); }
    void OnDestroy() override { ++destroyed; }
};

// While being created for one entity, asks for a component of another entity first.
class Badge : public Corvane::Component<Hero> {};
class Squad : public Corvane::Component<Hero> {
public:
    // Static because the manager builds the component itself and OnCreate takes no arguments, so
    // the test has to set both before asking for a Squad.
    static inline Corvane::Core::EntityManager* manager = nullptr;
    static inline Hero* buddy = nullptr;
    Badge* buddyBadge = nullptr;
    Hero* ownerAfterNested = nullptr;

protected:
    void OnCreate() override {
        buddyBadge = manager->FindComponent<Badge>(buddy);
        // Read after the inner creation has finished: the owner must be this component's own
        // again, not buddy.
        ownerAfterNested = owner();
    }
};

// Bound to the entity interface and not to a class, so a Monster is accepted as owner too.
class AnyOwner : public Corvane::Component<Corvane::Interface::IEntity> {};

enum class Stat { Attack, Speed, Name };
class Stats : public Corvane::AttributeComponent<Hero, Stat> {
public:
    // Exposes the number of entries in the inherited table, so a test can see that it was emptied.
    std::size_t size() const { return attributes.size(); }
};

// Registered for reflection like a component but not derived from one, to reach the error path of
// the lookup by registered type.
class NotAComponent {
public:
    virtual ~NotAComponent() = default;
};

}  // namespace EntityManagerTests

ENGINE_TYPE("EntityManagerTests", EntityManagerTests::Health);
ENGINE_TYPE("EntityManagerTests", EntityManagerTests::NotAComponent);

using namespace EntityManagerTests;
using Corvane::Core::EntityManager;

class EntityManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Application::Reset();
        hero = Engine::SceneObject::Create("Hero")->AddComponent<Hero>();
        other = Engine::SceneObject::Create("Other")->AddComponent<Hero>();
        monster = Engine::SceneObject::Create("Monster")->AddComponent<Monster>();
        Health::destroyed = 0;
    }
    void TearDown() override {
        // Components are released while their entities still exist; the reset comes after.
        manager.OnDisable();
        Engine::Application::Reset();
    }

    EntityManager manager;
    Hero* hero = nullptr;
    Hero* other = nullptr;
    Monster* monster = nullptr;
};

TEST_F(EntityManagerTest, OneComponentPerEntityAndType) {
    Health* a = manager.FindComponent<Health>(hero);
    EXPECT_EQ(manager.FindComponent<Health>(hero), a);
    Health* b = manager.FindComponent<Health>(other);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->owner(), hero);
    EXPECT_EQ(b->owner(), other);
    EXPECT_EQ(a->name(), "Health");
    // By registered type: the same object.
    EXPECT_EQ(manager.FindComponent(hero, *Engine::Reflection::TypeOf<Health>()), a);
}

TEST_F(EntityManagerTest, OwnerIsVisibleDuringCreation) {
    Health* health = manager.FindComponent<Health>(hero);
    EXPECT_EQ(health->ownerInConstructor, hero);
    EXPECT_EQ(health->ownerInAwake, hero);
    // No creation is left pending once FindComponent has returned.
    EXPECT_EQ(manager.instance(), nullptr);
}

TEST_F(EntityManagerTest, NestedCreationForAnotherEntityKeepsTheOuterOwner) {
    Squad::manager = &manager;
    Squad::buddy = other;
    Squad* squad = manager.FindComponent<Squad>(hero);
    EXPECT_EQ(squad->ownerAfterNested, hero);
    EXPECT_EQ(squad->buddyBadge->owner(), other);
    EXPECT_EQ(manager.FindComponent<Badge>(other), squad->buddyBadge);
}

TEST_F(EntityManagerTest, DestroyGivesFreshComponentsAndRunsDestroySteps) {
    Health* first = manager.FindComponent<Health>(hero);
    manager.FindComponent<Health>(other);
    manager.Destroy(hero);
    EXPECT_EQ(Health::destroyed, 1);
    // The old pointer can still be read after Destroy, but it reports itself as destroyed and is
    // not handed out again.
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_FALSE(manager.Contains(hero));
    Health* fresh = manager.FindComponent<Health>(hero);
    EXPECT_FALSE(fresh->IsDestroyed());
    EXPECT_EQ(fresh->owner(), hero);
    manager.Destroy(monster);  // no components: nothing happens
    manager.OnDisable();
    // One from destroying hero above, plus the two alive at this point: the component of other and
    // the fresh one of hero.
    EXPECT_EQ(Health::destroyed, 3);
    EXPECT_EQ(manager.entityCount(), 0u);
}

TEST_F(EntityManagerTest, WrongOwnerOrTypeIsAnError) {
    EXPECT_THROW(manager.FindComponent<Health>(monster), std::invalid_argument);
    // The failed request left nothing behind for the monster, and the null instance below shows
    // that the throw also ended the pending creation.
    EXPECT_EQ(manager.GetComponent(monster, typeid(Health)), nullptr);
    EXPECT_EQ(manager.instance(), nullptr);
    EXPECT_THROW(manager.FindComponent(hero, *Engine::Reflection::TypeOf<NotAComponent>()), std::invalid_argument);
    EXPECT_NE(manager.FindComponent<AnyOwner>(monster)->owner(), nullptr);
}

TEST_F(EntityManagerTest, AttributeTable) {
    Stats* stats = manager.FindComponent<Stats>(hero);
    // Reading a missing attribute returns the type's default and also adds the entry, which is why
    // Contains is true right after.
    EXPECT_EQ(stats->Get<int>(Stat::Attack), 0);
    EXPECT_TRUE(stats->Contains(Stat::Attack));
    stats->Set<int>(Stat::Attack, 12);
    EXPECT_EQ(stats->Get<int>(Stat::Attack), 12);
    stats->Set<std::string>(Stat::Name, "knight");
    EXPECT_EQ(stats->Get<std::string>(Stat::Name), "knight");
    // An entry keeps the type it was first used with: Attack holds an int and Name a string, so
    // both reading and writing them as float throw.
    EXPECT_THROW(stats->Get<float>(Stat::Attack), std::logic_error);
    EXPECT_THROW(stats->Set<float>(Stat::Name, 1.0f), std::logic_error);
    manager.Destroy(hero);
    EXPECT_EQ(stats->size(), 0u);  // emptied by its destroy step (memory freed later)
}
