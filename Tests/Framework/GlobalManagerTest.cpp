#include <stdexcept>

#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/AudioManager.h>
#include <corvane/framework/CoreKit/DataManager.h>
#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/CoreKit/EventManager.h>
#include <corvane/framework/CoreKit/JsonManager.h>
#include <corvane/framework/CoreKit/PoolManager.h>
#include <corvane/framework/CoreKit/RequestManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include <corvane/framework/CoreKit/UIManager.h>
#include "FrameworkFixture.h"
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneGraph.h>

using namespace Corvane;
using Engine::Delegate;
using Engine::FrameLoop;

namespace {

class GlobalManagerTest : public FrameworkTest {};

// Writes to the test's journal from an ordinary Update, with no execution order set, as the
// counterpart to the manager's relay. A null journal keeps it silent.
class DefaultOrdered : public Engine::Behaviour {
public:
    std::vector<std::string>* journal = nullptr;

protected:
    void Update() override {
        if (journal) journal->push_back("behaviour");
    }
};

// Joins eleven accessors with "or", so false proves that every one is null, while true proves only
// that at least one is set.
struct AllAccessors {
    bool anySet = false;
    void Read() {
        anySet = GlobalManager::Entity() || GlobalManager::UI() || GlobalManager::Json() || GlobalManager::Pool() ||
                 GlobalManager::Data() || GlobalManager::Asset() || GlobalManager::Scene() || GlobalManager::Time() ||
                 GlobalManager::Audio() || GlobalManager::Event() || GlobalManager::Request();
    }
};

}  // namespace

TEST_F(GlobalManagerTest, BootWiresEveryManagerAndTheSceneObject) {
    ASSERT_EQ(GlobalManager::Instance(), manager);
    AllAccessors all;
    all.Read();
    EXPECT_TRUE(all.anySet);
    // The combined check passes with a single manager present, so the first and last accessors are
    // also checked on their own.
    EXPECT_NE(GlobalManager::Entity(), nullptr);
    EXPECT_NE(GlobalManager::Request(), nullptr);
    auto* root = manager->sceneObject();
    EXPECT_EQ(root->name(), "GlobalManager");
    EXPECT_NE(root->transform()->Find("PoolManager"), nullptr);
    EXPECT_NE(root->transform()->Find("UICanvas"), nullptr);
    EXPECT_TRUE(root->survivesSceneChanges());
    EXPECT_EQ(FrameworkBoot::Boot(), manager);  // a second boot keeps the live one
}

TEST_F(GlobalManagerTest, SurvivesASingleModeSceneChange) {
    Engine::SceneGraph::RegisterScene("LoginScene", [](Engine::Scene&) {});
    // A scene loaded this way replaces the current one; the manager's object stays because it is
    // marked to survive scene changes.
    ASSERT_NE(Engine::SceneGraph::LoadScene("LoginScene"), nullptr);
    EXPECT_EQ(GlobalManager::Instance(), manager);
    EXPECT_NE(GlobalManager::Time(), nullptr);
}

TEST_F(GlobalManagerTest, UpdateRelayRunsBeforeDefaultOrderedBehaviours) {
    std::vector<std::string> journal;
    auto* b = Engine::SceneObject::Create("B")->AddComponent<DefaultOrdered>();
    b->journal = &journal;
    // Subscribed after the behaviour was created, so the relay coming first in the journal cannot
    // be due to creation order.
    GlobalManager::OnUpdate += Delegate<>(&journal, [&] { journal.push_back("relay"); });
    FrameLoop::Step(0.1);
    EXPECT_EQ(journal, (std::vector<std::string>{"relay", "behaviour"}));
}

TEST_F(GlobalManagerTest, StartRelayRunsOnceOnTheFirstFrame) {
    int started = 0;
    GlobalManager::OnStart += Delegate<>(&started, [&] { ++started; });
    FrameLoop::StepFrames(3, 0.1);
    EXPECT_EQ(started, 1);
}

TEST_F(GlobalManagerTest, CallbackAddedDuringTheRunStartsNextFrameRemovedOneStillRuns) {
    std::vector<std::string> calls;
    // Held in variables because the callback below must add and remove these same delegates. All
    // three share &calls as first argument, so removal has to tell them apart by more than that.
    Delegate<> late(
        &calls, [&] { calls.push_back("late"); }, 1);
    Delegate<> removed(
        &calls, [&] { calls.push_back("removed"); }, 2);
    bool changed = false;
    GlobalManager::OnUpdate += Delegate<>(
        &calls,
        [&] {
            calls.push_back("first");
            // Lets the edits happen only once; otherwise the second frame would add "late" again.
            if (changed) return;
            changed = true;
            // The running pass works on the list as it stood at its start: frame one gives first
            // and removed, frame two gives first and late.
            GlobalManager::OnUpdate += late;
            GlobalManager::OnUpdate -= removed;
        },
        0);
    GlobalManager::OnUpdate += removed;
    FrameLoop::Step(0.1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "removed"}));
    calls.clear();
    FrameLoop::Step(0.1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST_F(GlobalManagerTest, ThrowingCallbackSkipsTheRestForThatFrameOnly) {
    std::vector<int> calls;
    GlobalManager::OnUpdate += Delegate<>(
        &calls, [&] { calls.push_back(1); }, 1);
    GlobalManager::OnUpdate += Delegate<>(
        &calls,
        [&] {
            calls.push_back(2);
            // Ends the pass for this frame, so the third callback is not reached; the exception is
            // logged and does not escape from Step.
            throw std::runtime_error("second failed");
        },
        2);
    GlobalManager::OnUpdate += Delegate<>(
        &calls, [&] { calls.push_back(3); }, 3);
    FrameLoop::Step(0.1);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].type, Engine::LogLevel::Info);
    EXPECT_NE(logs[0].text.find("std::runtime_error"), std::string::npos);
    EXPECT_NE(logs[0].text.find("second failed"), std::string::npos);
    calls.clear();
    FrameLoop::Step(0.1);
    // The throw unsubscribes nothing, so the second frame repeats 1 and 2 and adds a second log
    // entry.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(logs.size(), 2u);
}

TEST_F(GlobalManagerTest, AccessorsAreNullOnceQuittingStarts) {
    AllAccessors seenInQuit;
    // Starts as true, so the false checked later can only come from the quit callback having run.
    seenInQuit.anySet = true;
    bool instanceInQuit = true;
    GlobalManager::OnQuit += Delegate<>(&seenInQuit, [&] {
        seenInQuit.Read();
        instanceInQuit = GlobalManager::Instance() != nullptr;
    });
    FrameLoop::Step(0.1);
    Engine::Application::Quit();
    EXPECT_FALSE(seenInQuit.anySet);
    EXPECT_FALSE(instanceInQuit);
    AllAccessors after;
    after.Read();
    EXPECT_FALSE(after.anySet);
    // Destruction emptied the relays.
    EXPECT_TRUE(GlobalManager::OnQuit.empty());
    EXPECT_TRUE(GlobalManager::OnUpdate.empty());
}

TEST_F(GlobalManagerTest, AccessorsAreNullWhenItsObjectIsDestroyed) {
    Engine::Object::Destroy(manager->sceneObject());
    // Null directly after Destroy, without waiting for a frame step.
    EXPECT_EQ(GlobalManager::Instance(), nullptr);
    EXPECT_EQ(GlobalManager::Time(), nullptr);
}

TEST_F(GlobalManagerTest, EnableStepJoinsTheTimerManagerOnceAndDisableClearsState) {
    EXPECT_EQ(GlobalManager::OnUpdate.count(), 1u);  // the timer manager's step
    auto* timers = GlobalManager::Time();
    // Puts a timer in the list, so that finding it empty after the disable shows it was cleared.
    timers->Pop(1.0f);
    manager->SetEnabled(false);
    EXPECT_TRUE(timers->timers().empty());
    manager->SetEnabled(true);
    // Still one entry after disabling and enabling; a step that was joined twice would give 2 and
    // advance timers twice per frame.
    EXPECT_EQ(GlobalManager::OnUpdate.count(), 1u);
}
