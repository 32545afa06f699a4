/*
 * Drives a state machine obtained from an entity manager and records the hooks of the player's
 * states as strings in the global `events`, so the order of calls can be compared as a list. The
 * fixture creates one player and asks the manager for its machine. Tests then register states with
 * AddState, switch with ChangeState, and check IsActive, current() or the recorded events. A state
 * has to be registered under its key before a switch to that key can succeed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/framework/StateMachine/State.h>
#include <corvane/framework/StateMachine/StateMachine.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>

namespace StateMachineTests {

class Player : public Corvane::Entity {};
class Enemy : public Corvane::Entity {};

// Global because AddState builds the states itself and passes them nothing from the fixture. It
// outlives each test, so SetUp has to empty it.
std::vector<std::string> events;

// The tag comes from the most derived class, so a state registered under the IAttack key still
// shows up as "Sword.enter".
class Recording : public Corvane::State<Player> {
protected:
    void OnEnter() override { events.push_back(Tag() + ".enter"); }
    void OnUpdate() override { events.push_back(Tag() + ".update"); }
    void OnExit() override { events.push_back(Tag() + ".exit"); }
    virtual std::string Tag() const = 0;
};
class Idle : public Recording {
    std::string Tag() const override { return "Idle"; }
};
class Walk : public Recording {
    std::string Tag() const override { return "Walk"; }
};
// A state registered under an interface and replaced by an implementation.
class IAttack : public Recording {};
class SwordAttack : public IAttack {
    std::string Tag() const override { return "Sword"; }
};
// Complete in its hooks but bound to Enemy, so adding it to a Player machine compiles and the
// mismatch is only caught at run time.
class EnemyState : public Corvane::State<Enemy> {
protected:
    void OnEnter() override {}
    void OnUpdate() override {}
    void OnExit() override {}
};

class PlayerMachine : public Corvane::StateMachine<Player> {};

}  // namespace StateMachineTests

// These two types are looked up by TypeOf in the last test. Walk, SwordAttack and EnemyState are
// used only as template arguments and have no entry here.
ENGINE_TYPE("StateMachineTests", StateMachineTests::PlayerMachine);
ENGINE_TYPE("StateMachineTests", StateMachineTests::Idle);

using namespace StateMachineTests;

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before any object is created, so the pointers taken below belong to the
        // fresh application.
        Engine::Application::Reset();
        events.clear();
        go = Engine::SceneObject::Create("Player");
        player = go->AddComponent<Player>();
        // The manager is new and holds no machine for this player, so this lookup also creates
        // one.
        machine = manager.FindComponent<PlayerMachine>(player);
    }
    void TearDown() override {
        // The manager is disabled while the player still exists; only then is the application
        // reset.
        manager.OnDisable();
        Engine::Application::Reset();
    }

    Corvane::Core::EntityManager manager;
    Engine::SceneObject* go = nullptr;
    Player* player = nullptr;
    PlayerMachine* machine = nullptr;
};

TEST_F(StateMachineTest, ChangesRunExitThenEnter) {
    machine->AddState<Idle>();
    machine->AddState<Walk>();
    machine->ChangeState<Idle>();
    // Called by hand, with no frame stepped, so exactly one update lands between Idle's enter and
    // exit.
    machine->OnUpdate();
    machine->ChangeState<Walk>();
    EXPECT_EQ(events, (std::vector<std::string>{"Idle.enter", "Idle.update", "Idle.exit", "Walk.enter"}));
    EXPECT_TRUE(machine->IsActive<Walk>());
    EXPECT_FALSE(machine->IsActive<Idle>());
    events.clear();
    machine->ChangeState<Walk>();  // re-entering the current state exits and enters it
    EXPECT_EQ(events, (std::vector<std::string>{"Walk.exit", "Walk.enter"}));
}

TEST_F(StateMachineTest, StatesKnowOwnerAndMachine) {
    machine->AddState<Idle>();
    machine->ChangeState<Idle>();
    // current() gives the state as an interface, so the concrete type is needed to reach owner()
    // and machine().
    auto* idle = dynamic_cast<Idle*>(machine->current());
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->owner(), player);
    EXPECT_EQ(idle->machine(), machine);
}

TEST_F(StateMachineTest, KeyedStateIsTheImplementation) {
    machine->AddState<IAttack, SwordAttack>();
    machine->ChangeState<IAttack>();
    // ChangeState takes the key, but IsActive compares the exact run-time type of the current
    // state. A check that accepted base classes would be true for IAttack too, since SwordAttack
    // derives from it.
    EXPECT_TRUE(machine->IsActive<SwordAttack>());
    EXPECT_FALSE(machine->IsActive<IAttack>());
    EXPECT_EQ(events, std::vector<std::string>{"Sword.enter"});
}

TEST_F(StateMachineTest, RefusedWhileOwnerInactive) {
    machine->AddState<Idle>();
    machine->AddState<Walk>();
    machine->ChangeState<Idle>();
    events.clear();
    go->SetActive(false);
    // A refused change throws nothing and runs no hook, not even Idle's exit. The test therefore
    // makes the request again after reactivating the owner.
    machine->ChangeState<Walk>();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(machine->IsActive<Idle>());
    go->SetActive(true);
    machine->ChangeState<Walk>();
    EXPECT_TRUE(machine->IsActive<Walk>());
}

TEST_F(StateMachineTest, UnknownStateExitsCurrentThenFailsAndKeepsIt) {
    machine->AddState<Idle>();
    machine->ChangeState<Idle>();
    events.clear();
    // The current state's exit runs before the target is looked up. After the exception Idle is
    // still current, yet it has been exited and not entered again, which a caller catching the
    // exception must allow for.
    EXPECT_THROW(machine->ChangeState<Walk>(), std::out_of_range);
    EXPECT_EQ(events, std::vector<std::string>{"Idle.exit"});
    EXPECT_TRUE(machine->IsActive<Idle>());
}

TEST_F(StateMachineTest, ReplacingTheCurrentStateKeepsItAliveUntilLeft) {
    machine->AddState<Idle>();
    machine->AddState<Walk>();
    machine->ChangeState<Idle>();
    machine->AddState<Idle>();  // a second Idle object replaces the first under the same key
    machine->OnUpdate();        // the old, current one still runs
    machine->ChangeState<Walk>();
    machine->ChangeState<Idle>();
    // Both Idle objects write the same tag. The first produces enter, update and exit; the last
    // "Idle.enter" comes from the replacement, found under the key on the way back.
    EXPECT_EQ(events, (std::vector<std::string>{"Idle.enter", "Idle.update", "Idle.exit", "Walk.enter", "Walk.exit",
                                                "Idle.enter"}));
}

TEST_F(StateMachineTest, RecycledStatesAreReboundToTheNewOwner) {
    machine->AddState<Idle>();
    machine->ChangeState<Idle>();
    auto* first = machine->current();
    manager.Destroy(player);  // the machine's destroy step pools its states

    auto* otherPlayer = Engine::SceneObject::Create("Other")->AddComponent<Player>();
    auto* otherMachine = manager.FindComponent<PlayerMachine>(otherPlayer);
    EXPECT_NE(otherMachine, machine);
    otherMachine->AddState<Idle>();
    otherMachine->ChangeState<Idle>();
    auto* recycled = dynamic_cast<Idle*>(otherMachine->current());
    ASSERT_NE(recycled, nullptr);
    // The cast brings both sides to the same interface pointer type. `first` is only compared as
    // an address here, to show that the pooled object was used again.
    EXPECT_EQ(static_cast<Corvane::Interface::IState*>(recycled), first);
    EXPECT_EQ(recycled->owner(), otherPlayer);
    EXPECT_EQ(recycled->machine(), otherMachine);
}

TEST_F(StateMachineTest, StateOfAnotherOwnerTypeIsAnError) {
    // The error comes from AddState itself, before any switch to the state is attempted.
    EXPECT_THROW(machine->AddState<EnemyState>(), std::invalid_argument);
}

TEST_F(StateMachineTest, RegisteredMachinesAndStatesAreKnownByTheirContracts) {
    // A machine inherits two contracts (component and machine); the registry must see both, or
    // the entity manager could not create a machine by its registered type.
    const Engine::Type* type = Engine::Reflection::TypeOf<PlayerMachine>();
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->IsAssignableTo<Corvane::Interface::IComponent>());
    EXPECT_TRUE(type->IsAssignableTo<Corvane::Interface::IStateMachine>());
    EXPECT_TRUE(Engine::Reflection::TypeOf<Idle>()->IsAssignableTo<Corvane::Interface::IState>());

    auto* other = Engine::SceneObject::Create("Other")->AddComponent<Player>();
    // Creates the machine from a run-time type. The typed lookup that follows must return the same
    // object, so both routes share one entry per owner.
    auto* created = manager.FindComponent(other, *type);
    EXPECT_EQ(created, manager.FindComponent<PlayerMachine>(other));
    EXPECT_NE(dynamic_cast<PlayerMachine*>(created), nullptr);
}
