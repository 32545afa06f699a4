/*
 * Checks when a behaviour's moments run, from creation to destruction, and in which order across
 * several behaviours. Probes write a tagged line into one shared journal for each moment, and a
 * test compares the journal with the expected sequence. The fixture empties the journal before
 * each test, and tests clear it again after their setup so that only the part of interest is
 * compared. Some moments run inside the call that causes them, others wait for a frame step, so
 * where Step is called matters.
 */
#include <string>
#include <vector>

#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/SceneObject.h>
#include "PlatformFixture.h"

using namespace Engine;

namespace {

std::vector<std::string> journal;

class Probe : public Behaviour {
public:
    explicit Probe(std::string tag, int order = 0) : tag(std::move(tag)), order(order) {}
    // Lower numbers run earlier; negative ones come before the default of 0.
    int executionOrder() const override { return order; }
    std::string tag;
    int order;
    // Lets a test act from inside a frame, for instance destroy the object or quit, without a new
    // class.
    std::function<void(Probe&)> onUpdate;

protected:
    void OnCreate() override { journal.push_back(tag + ".OnCreate"); }
    void OnEnable() override { journal.push_back(tag + ".OnEnable"); }
    void Start() override { journal.push_back(tag + ".Start"); }
    void Update() override {
        // The line is written before the hook runs, so it is there even if the hook throws.
        journal.push_back(tag + ".Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateStep() override { journal.push_back(tag + ".LateStep"); }
    void OnDisable() override { journal.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { journal.push_back(tag + ".OnDestroy"); }
    void OnAppQuit() override { journal.push_back(tag + ".OnAppQuit"); }
};

class LifecycleTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        journal.clear();
    }
};

}  // namespace

TEST_F(LifecycleTest, MomentsRunInEngineOrder) {
    auto* go = SceneObject::Create("A");
    go->AddComponent<Probe>("a");
    // Both moments have run by the time AddComponent returns; Start waits for the next frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnCreate", "a.OnEnable"}));
    journal.clear();
    FrameLoop::Step(0.1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Start", "a.Update", "a.LateStep"}));
    journal.clear();
    Object::Destroy(go);
    // No frame is stepped in between: Destroy itself runs OnDisable and OnDestroy.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, ExecutionOrderWinsOverCreationOrder) {
    SceneObject::Create("late")->AddComponent<Probe>("late", 5);
    SceneObject::Create("default")->AddComponent<Probe>("default", 0);
    SceneObject::Create("early")->AddComponent<Probe>("early", -10);
    journal.clear();
    FrameLoop::Step(0.1);
    // Each phase runs through all the behaviours before the next begins, so the last Start comes
    // before the first Update.
    const std::vector<std::string> expected{"early.Start",    "default.Start",    "late.Start",
                                            "early.Update",   "default.Update",   "late.Update",
                                            "early.LateStep", "default.LateStep", "late.LateStep"};
    EXPECT_EQ(journal, expected);
}

TEST_F(LifecycleTest, SceneLoadDefersAwakeAndSortsByOrder) {
    SceneGraph::RegisterScene("Level", [](Scene& scene) {
        SceneObject::CreateInScene("one", &scene)->AddComponent<Probe>("one", 0);
        SceneObject::CreateInScene("two", &scene)->AddComponent<Probe>("two", -10);
        journal.push_back("built");
    });
    ASSERT_NE(SceneGraph::LoadScene("Level"), nullptr);
    // While the builder runs, components are only collected, so "built" comes first. Then they
    // wake by execution order, -10 before 0, and each is created and enabled before the next one
    // is touched.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"built", "two.OnCreate", "two.OnEnable", "one.OnCreate", "one.OnEnable"}));
}

TEST_F(LifecycleTest, InactiveObjectWaitsForAwakeUntilActivated) {
    auto* go = SceneObject::Create("A");
    go->SetActive(false);
    // Added to an inactive object, the probe gets no moment at all; activation later runs OnCreate
    // and OnEnable together.
    auto* probe = go->AddComponent<Probe>("a");
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(probe->isAwake());
    go->SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnCreate", "a.OnEnable"}));
    journal.clear();
    // A component's own enabled flag survives switching its object off and on: the single
    // OnDisable comes from SetEnabled, and activating again does not enable it.
    probe->SetEnabled(false);
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnDisable"}));
}

TEST_F(LifecycleTest, DeactivatingParentDisablesChildren) {
    auto* parent = SceneObject::Create("P");
    auto* child = SceneObject::Create("C", parent->transform());
    child->AddComponent<Probe>("c");
    journal.clear();
    parent->SetActive(false);
    // The child keeps its own flag; only the state worked out through its parents changes, and
    // that is what decides whether its components run.
    EXPECT_TRUE(child->selfActive());
    EXPECT_FALSE(child->activeInTree());
    EXPECT_EQ(journal, (std::vector<std::string>{"c.OnDisable"}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(journal.size(), 1u);  // no frame steps while inactive
}

TEST_F(LifecycleTest, DestroyedIsVisibleAtOnceAndMemoryLivesToFrameEnd) {
    auto* go = SceneObject::Create("A");
    auto* probe = go->AddComponent<Probe>("a");
    // The handles are taken before the destruction so that they can be asked about the object
    // afterwards, when the raw pointers may no longer be used.
    Handle<SceneObject> object(go);
    Handle<Probe> component(probe);
    bool sawSelfAliveInUpdate = false;
    probe->onUpdate = [&](Probe& self) {
        Object::Destroy(self.sceneObject());
        // The object is marked at once, but still readable until the frame ends.
        sawSelfAliveInUpdate = !self.tag.empty();
    };
    FrameLoop::Step(0.1);
    EXPECT_TRUE(sawSelfAliveInUpdate);
    EXPECT_TRUE(object.IsDestroyed());
    // A handle to a destroyed target behaves like null, both as a condition and in a comparison.
    EXPECT_FALSE(component);
    EXPECT_TRUE(component == nullptr);
    EXPECT_EQ(SceneObject::Find("A"), nullptr);
}

TEST_F(LifecycleTest, DestroyingParentDestroysChildren) {
    auto* parent = SceneObject::Create("P");
    auto* child = SceneObject::Create("C", parent->transform());
    child->AddComponent<Probe>("c");
    Handle<SceneObject> childHandle(child);
    Object::Destroy(parent);
    // The child is marked together with its parent, within the same call and before a frame ends.
    EXPECT_FALSE(childHandle);
    EXPECT_EQ(journal.back(), "c.OnDestroy");
    // The scene's list is checked after a frame, once the destroyed objects have been cleared
    // away.
    FrameLoop::Step(0.1);
    EXPECT_TRUE(SceneGraph::GetActiveScene()->GetAllSceneObjects().empty());
}

TEST_F(LifecycleTest, DestroyingComponentKeepsObject) {
    auto* go = SceneObject::Create("A");
    auto* probe = go->AddComponent<Probe>("a");
    Object::Destroy(probe);
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    EXPECT_FALSE(go->IsDestroyed());
    // A scene object always keeps its transform, so this logs an error and changes nothing.
    Object::Destroy(go->transform());  // refused
    EXPECT_FALSE(go->transform()->IsDestroyed());
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().type, LogLevel::Error);
}

TEST_F(LifecycleTest, ThrowingUpdateIsLoggedAndOthersRun) {
    auto* a = SceneObject::Create("A")->AddComponent<Probe>("a");
    SceneObject::Create("B")->AddComponent<Probe>("b");
    a->onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
    journal.clear();
    FrameLoop::Step(0.1);
    // Probe a runs first and throws; b must still get its Update in the same frame.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b.Update"), journal.end());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].type, LogLevel::Exception);
    EXPECT_NE(logs[0].text.find("boom"), std::string::npos);
}

TEST_F(LifecycleTest, BehaviourEnabledDuringUpdateStartsNextFrame) {
    auto* a = SceneObject::Create("A")->AddComponent<Probe>("a");
    FrameLoop::Step(0.1);
    a->onUpdate = [](Probe& self) {
        // Added in the middle of the Update phase, b has had no Start yet, so it must not be
        // updated in this frame.
        self.sceneObject()->AddComponent<Probe>("b");
        self.onUpdate = nullptr;
    };
    journal.clear();
    FrameLoop::Step(0.1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "b.Update"), 0);
    journal.clear();
    FrameLoop::Step(0.1);
    // Starts run before updates, and a has long been started, so the next frame opens with
    // b.Start.
    EXPECT_EQ(journal.front(), "b.Start");
}

TEST_F(LifecycleTest, QuitRunsOnApplicationQuitThenDestroys) {
    auto* go = SceneObject::Create("A");
    go->AddComponent<Probe>("a");
    // Surviving scene changes does not protect the object from quitting: it is destroyed all the
    // same.
    go->SurviveSceneChanges();
    journal.clear();
    Application::Quit();
    EXPECT_TRUE(Application::isQuitting());
    EXPECT_EQ(journal, (std::vector<std::string>{"a.OnAppQuit", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, QuitInsideAFrameWaitsForItsEnd) {
    auto* a = SceneObject::Create("A")->AddComponent<Probe>("a");
    a->onUpdate = [](Probe&) { Application::Quit(); };
    journal.clear();
    FrameLoop::Step(0.1);
    // Quit called from Update only takes effect after the frame: LateStep still runs, and then the
    // quit sequence follows.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Start", "a.Update", "a.LateStep", "a.OnAppQuit", "a.OnDisable",
                                                 "a.OnDestroy"}));
}

// Disabling and destroying behaviours leaves gaps in the frame loop's list that are swept later:
// whatever the churn, each enabled behaviour updates once a frame, by order and then by the time
// it was (last) enabled, and a disabled or destroyed one not at all.
TEST_F(LifecycleTest, ChurnKeepsEachEnabledBehaviourOnceInOrder) {
    std::vector<Probe*> probes;
    for (int i = 0; i < 8; ++i)
        probes.push_back(SceneObject::Create("P" + std::to_string(i))
                             ->AddComponent<Probe>("p" + std::to_string(i), i % 2 == 0 ? 0 : 5));
    // Many rounds of disabling and enabling again: enough gaps for several sweeps.
    for (int round = 0; round < 20; ++round) {
        // One behaviour of each order is churned, p3 with order 5 and p4 with order 0. Being
        // enabled again puts each behind the others of its order.
        probes[3]->SetEnabled(false);
        probes[3]->SetEnabled(true);
        probes[4]->SetEnabled(false);
        probes[4]->SetEnabled(true);
    }
    probes[6]->SetEnabled(false);
    // The pointer in probes[2] must not be used after the next frame step, since the memory is
    // kept only until that frame ends.
    Object::Destroy(probes[2]->sceneObject());
    probes[0]->SetEnabled(false);
    probes[0]->SetEnabled(true);  // now the last of order 0
    const auto updates = [] {
        std::vector<std::string> seen;
        // Seven is the length of ".Update", so "p4.Update" becomes "p4"; the other moments are
        // left out.
        for (const auto& line : journal)
            if (line.size() > 7 && line.ends_with(".Update")) seen.push_back(line.substr(0, line.size() - 7));
        return seen;
    };
    // Order 0 comes first: p4 was enabled again in the rounds and p0 after it, while p2 is
    // destroyed and p6 disabled. Then order 5: p1, p5 and p7 in creation order, with p3 last
    // because of its churn.
    const std::vector<std::string> expected{"p4", "p0", "p1", "p5", "p7", "p3"};
    journal.clear();
    FrameLoop::Step(0.1);
    EXPECT_EQ(updates(), expected);
    journal.clear();
    // A second frame must give the same list, so sweeping the gaps neither drops, repeats nor
    // moves an entry.
    FrameLoop::Step(0.1);
    EXPECT_EQ(updates(), expected);
    probes[6]->SetEnabled(true);
    journal.clear();
    FrameLoop::Step(0.1);
    // p6 returns at the end of its own order group, after p0 but still before p1 with order 5.
    EXPECT_EQ(updates(), (std::vector<std::string>{"p4", "p0", "p6", "p1", "p5", "p7", "p3"}));
}
