/*
 * Checks how scenes are loaded, replaced, stacked and unloaded, and what happens to their objects
 * on the way. The fixture registers three named scenes, each with a function that fills it when it
 * is loaded; a test loads them by name and then looks objects up by name, by handle or by
 * component type. Objects marked as survivors stay when a single-mode load replaces the scenes.
 * Asynchronous loading additionally needs a frame step before it takes effect.
 */
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>
#include "PlatformFixture.h"

using namespace Engine;

namespace {

class SceneGraphTest : public PlatformTest {
protected:
    void SetUp() override {
        // Resets the application first, so the scenes below are registered on a clean platform.
        PlatformTest::SetUp();
        SceneGraph::RegisterScene("Boot", [](Scene& s) { SceneObject::CreateInScene("BootObject", &s); });
        // Names no scene on purpose: an object made with plain Create during loading must land in
        // the scene being built, not in the one being replaced.
        SceneGraph::RegisterScene("Login", [](Scene&) { SceneObject::Create("LoginObject"); });
        SceneGraph::RegisterScene("Overlay", [](Scene& s) { SceneObject::CreateInScene("OverlayObject", &s); });
    }
};

// An empty component, there only to be counted and found by type.
class Marker : public Behaviour {};

}  // namespace

TEST_F(SceneGraphTest, SingleModeReplacesScenesButKeepsSurvivors) {
    SceneGraph::LoadScene("Boot");
    auto* keeper = SceneObject::Create("Keeper");
    auto* child = SceneObject::Create("KeeperChild", keeper->transform());
    child->SurviveSceneChanges();  // marks the whole hierarchy
    // A handle turns false once its object is destroyed, so it can be tested after the load; a raw
    // pointer would dangle.
    Handle<SceneObject> bootObject(SceneObject::Find("BootObject"));
    ASSERT_TRUE(bootObject);
    auto* login = SceneGraph::LoadScene("Login");
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(bootObject);
    EXPECT_EQ(SceneGraph::GetActiveScene(), login);
    EXPECT_EQ(SceneGraph::sceneCount(), 1);
    EXPECT_NE(SceneObject::Find("LoginObject"), nullptr);
    EXPECT_EQ(SceneObject::Find("LoginObject")->scene(), login);  // built into the new scene
    EXPECT_TRUE(keeper->survivesSceneChanges());
    EXPECT_TRUE(child->survivesSceneChanges());
    EXPECT_EQ(SceneObject::Find("Keeper/KeeperChild"), child);
}

TEST_F(SceneGraphTest, AdditiveModeKeepsTheActiveSceneAndUnloadRemovesOnlyItsObjects) {
    auto* boot = SceneGraph::LoadScene("Boot");
    auto* overlay = SceneGraph::LoadScene("Overlay", SceneLoadMode::Additive);
    EXPECT_EQ(SceneGraph::GetActiveScene(), boot);
    EXPECT_EQ(SceneGraph::sceneCount(), 2);
    Handle<Scene> overlayHandle(overlay);
    EXPECT_TRUE(SceneGraph::UnloadScene("Overlay"));
    EXPECT_FALSE(overlayHandle);
    EXPECT_EQ(SceneObject::Find("OverlayObject"), nullptr);
    EXPECT_NE(SceneObject::Find("BootObject"), nullptr);
    EXPECT_FALSE(SceneGraph::UnloadScene(boot));  // the last one stays
}

TEST_F(SceneGraphTest, UnknownSceneIsAnErrorAndChangesNothing) {
    auto* boot = SceneGraph::LoadScene("Boot");
    EXPECT_EQ(SceneGraph::LoadScene("Missing"), nullptr);
    EXPECT_EQ(SceneGraph::GetActiveScene(), boot);
    // Exactly one line: the failed load logs its error, and the successful load of Boot logs
    // nothing.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].type, LogLevel::Error);
}

TEST_F(SceneGraphTest, AsyncLoadCompletesOnTheNextFrame) {
    SceneGraph::LoadScene("Boot");
    auto op = SceneGraph::LoadSceneAsync("Login");
    EXPECT_FALSE(op.isDone());
    EXPECT_NE(SceneObject::Find("BootObject"), nullptr);
    Scene* seen = nullptr;
    // The lambda is a temporary, so op and seen are parameters, not captures: the coroutine keeps
    // its own copy of op, and seen refers to a local that outlives the wait. The same step that
    // loads the scene also resumes this waiter.
    auto waiter = [](AsyncOperation<Scene*> op, Scene*& seen) -> Task<> { seen = co_await op; }(op, seen);
    FrameLoop::Step(0.1);
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(op.progress(), 1.0f);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name(), "Login");
}

TEST_F(SceneGraphTest, FindObjectsSkipInactiveUnlessAsked) {
    auto* a = SceneObject::Create("A");
    a->AddComponent<Marker>();
    auto* b = SceneObject::Create("B");
    b->AddComponent<Marker>();
    b->SetActive(false);
    EXPECT_EQ(SceneGraph::FindAllOfType<Marker>().size(), 1u);
    EXPECT_EQ(SceneGraph::FindAllOfType<Marker>(true).size(), 2u);
    // Lookup by name skips inactive objects as well, so B can only be reached through its pointer
    // or the type search with true.
    EXPECT_EQ(SceneObject::Find("B"), nullptr);
    EXPECT_EQ(SceneGraph::FindFirstOfType<Marker>(), a->GetComponent<Marker>());
}

TEST_F(SceneGraphTest, SceneEventsReportLoadAndUnload) {
    std::vector<std::string> events;
    SceneGraph::sceneLoaded() +=
        Delegate<Scene*, SceneLoadMode>(&events, [&](Scene* s, SceneLoadMode) { events.push_back("+" + s->name()); });
    SceneGraph::sceneUnloaded() += Delegate<Scene*>(&events, [&](Scene* s) { events.push_back("-" + s->name()); });
    SceneGraph::LoadScene("Boot");
    SceneGraph::LoadScene("Login");
    // The handlers write to the local vector, while the events are reached through static
    // functions and outlive this test body. They must be detached before the fixture's TearDown
    // resets the application.
    SceneGraph::sceneLoaded().Clear();
    SceneGraph::sceneUnloaded().Clear();
    // When scenes are replaced, the old one reports its unloading before the new one reports
    // loaded.
    EXPECT_EQ(events, (std::vector<std::string>{"+Boot", "-Boot", "+Login"}));
}

TEST_F(SceneGraphTest, ReparentingKeepsWorldPoseAndRefusesCycles) {
    auto* parent = SceneObject::Create("P");
    parent->transform()->SetLocalPosition({10, 0, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    parent->transform()->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vector3(0, 0, 1)));
    auto* child = SceneObject::Create("C");
    child->transform()->SetLocalPosition({10, 2, 0});
    // By default the world position is kept and the local one recomputed. From P at (10, 0) to C
    // at (10, 2) is (0, 2); undoing the 90 degree turn gives (2, 0), and undoing the scale of 2
    // gives (1, 0).
    EXPECT_TRUE(child->transform()->SetParent(parent->transform()));
    const auto world = child->transform()->position();
    EXPECT_NEAR(world.x, 10.0f, 1e-4f);
    EXPECT_NEAR(world.y, 2.0f, 1e-4f);
    // Local is now relative to the rotated, scaled parent: (0, 2) from P is 1 unit along P's -x.
    EXPECT_NEAR(child->transform()->localPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(child->transform()->localPosition().y, 0.0f, 1e-4f);
    // P is already the parent of C, so this would close a loop; the call returns false and the
    // hierarchy stays as it was.
    EXPECT_FALSE(parent->transform()->SetParent(child->transform()));
    EXPECT_EQ(parent->transform()->Find("C"), child->transform());
    // With false the local position is kept instead, so local (1, 0, 0) becomes the world position
    // and x drops from 10 to 1.
    EXPECT_TRUE(child->transform()->SetParent(nullptr, false));
    EXPECT_NEAR(child->transform()->position().x, 1.0f, 1e-4f);
}

TEST_F(SceneGraphTest, ParentingIntoASurvivingObjectMovesTheChildAlong) {
    SceneGraph::LoadScene("Boot");
    auto* keeper = SceneObject::Create("Keeper");
    keeper->SurviveSceneChanges();
    auto* item = SceneObject::Create("Item");
    // Item itself is never marked; it takes on survival from its new parent and so lives through
    // the load below.
    item->transform()->SetParent(keeper->transform());
    Handle<SceneObject> itemHandle(item);
    SceneGraph::LoadScene("Login");
    EXPECT_TRUE(itemHandle);
    EXPECT_TRUE(item->survivesSceneChanges());
}
