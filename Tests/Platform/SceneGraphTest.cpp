#include "PlatformFixture.h"
#include "Platform/GameObject.h"
#include "Platform/PlayerLoop.h"
#include "Platform/SceneGraph.h"
#include "Platform/Task.h"

using namespace Engine;

namespace {

class SceneGraphTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        SceneGraph::RegisterScene("Boot", [](Scene& s) { GameObject::CreateInScene("BootObject", &s); });
        SceneGraph::RegisterScene("Login", [](Scene&) { GameObject::Create("LoginObject"); });
        SceneGraph::RegisterScene("Overlay", [](Scene& s) { GameObject::CreateInScene("OverlayObject", &s); });
    }
};

class Marker : public Behaviour {};

} // namespace

TEST_F(SceneGraphTest, SingleModeReplacesScenesButKeepsSurvivors) {
    SceneGraph::LoadScene("Boot");
    auto* keeper = GameObject::Create("Keeper");
    auto* child = GameObject::Create("KeeperChild", keeper->transform());
    child->DontDestroyOnLoad();  // marks the whole hierarchy
    Handle<GameObject> bootObject(GameObject::Find("BootObject"));
    ASSERT_TRUE(bootObject);
    auto* login = SceneGraph::LoadScene("Login");
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(bootObject);
    EXPECT_EQ(SceneGraph::GetActiveScene(), login);
    EXPECT_EQ(SceneGraph::sceneCount(), 1);
    EXPECT_NE(GameObject::Find("LoginObject"), nullptr);
    EXPECT_EQ(GameObject::Find("LoginObject")->scene(), login);  // built into the new scene
    EXPECT_TRUE(keeper->survivesSceneChanges());
    EXPECT_TRUE(child->survivesSceneChanges());
    EXPECT_EQ(GameObject::Find("Keeper/KeeperChild"), child);
}

TEST_F(SceneGraphTest, AdditiveModeKeepsTheActiveSceneAndUnloadRemovesOnlyItsObjects) {
    auto* boot = SceneGraph::LoadScene("Boot");
    auto* overlay = SceneGraph::LoadScene("Overlay", LoadSceneMode::Additive);
    EXPECT_EQ(SceneGraph::GetActiveScene(), boot);
    EXPECT_EQ(SceneGraph::sceneCount(), 2);
    Handle<Scene> overlayHandle(overlay);
    EXPECT_TRUE(SceneGraph::UnloadScene("Overlay"));
    EXPECT_FALSE(overlayHandle);
    EXPECT_EQ(GameObject::Find("OverlayObject"), nullptr);
    EXPECT_NE(GameObject::Find("BootObject"), nullptr);
    EXPECT_FALSE(SceneGraph::UnloadScene(boot));  // the last one stays
}

TEST_F(SceneGraphTest, UnknownSceneIsAnErrorAndChangesNothing) {
    auto* boot = SceneGraph::LoadScene("Boot");
    EXPECT_EQ(SceneGraph::LoadScene("Missing"), nullptr);
    EXPECT_EQ(SceneGraph::GetActiveScene(), boot);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].type, LogType::Error);
}

TEST_F(SceneGraphTest, AsyncLoadCompletesOnTheNextFrame) {
    SceneGraph::LoadScene("Boot");
    auto op = SceneGraph::LoadSceneAsync("Login");
    EXPECT_FALSE(op.isDone());
    EXPECT_NE(GameObject::Find("BootObject"), nullptr);
    Scene* seen = nullptr;
    auto waiter = [](AsyncOperation<Scene*> op, Scene*& seen) -> Task<> { seen = co_await op; }(op, seen);
    PlayerLoop::Step(0.1);
    EXPECT_TRUE(op.isDone());
    EXPECT_EQ(op.progress(), 1.0f);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name(), "Login");
}

TEST_F(SceneGraphTest, FindObjectsSkipInactiveUnlessAsked) {
    auto* a = GameObject::Create("A");
    a->AddComponent<Marker>();
    auto* b = GameObject::Create("B");
    b->AddComponent<Marker>();
    b->SetActive(false);
    EXPECT_EQ(SceneGraph::FindObjectsOfType<Marker>().size(), 1u);
    EXPECT_EQ(SceneGraph::FindObjectsOfType<Marker>(true).size(), 2u);
    EXPECT_EQ(GameObject::Find("B"), nullptr);
    EXPECT_EQ(SceneGraph::FindObjectOfType<Marker>(), a->GetComponent<Marker>());
}

TEST_F(SceneGraphTest, SceneEventsReportLoadAndUnload) {
    std::vector<std::string> events;
    SceneGraph::sceneLoaded() += Delegate<Scene*, LoadSceneMode>(&events, [&](Scene* s, LoadSceneMode) { events.push_back("+" + s->name()); });
    SceneGraph::sceneUnloaded() += Delegate<Scene*>(&events, [&](Scene* s) { events.push_back("-" + s->name()); });
    SceneGraph::LoadScene("Boot");
    SceneGraph::LoadScene("Login");
    SceneGraph::sceneLoaded().Clear();
    SceneGraph::sceneUnloaded().Clear();
    EXPECT_EQ(events, (std::vector<std::string>{"+Boot", "-Boot", "+Login"}));
}

TEST_F(SceneGraphTest, ReparentingKeepsWorldPoseAndRefusesCycles) {
    auto* parent = GameObject::Create("P");
    parent->transform()->SetLocalPosition({10, 0, 0});
    parent->transform()->SetLocalScale({2, 2, 2});
    parent->transform()->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vector3(0, 0, 1)));
    auto* child = GameObject::Create("C");
    child->transform()->SetLocalPosition({10, 2, 0});
    EXPECT_TRUE(child->transform()->SetParent(parent->transform()));
    const auto world = child->transform()->position();
    EXPECT_NEAR(world.x, 10.0f, 1e-4f);
    EXPECT_NEAR(world.y, 2.0f, 1e-4f);
    // Local is now relative to the rotated, scaled parent: (0, 2) from P is 1 unit along P's -x.
    EXPECT_NEAR(child->transform()->localPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(child->transform()->localPosition().y, 0.0f, 1e-4f);
    EXPECT_FALSE(parent->transform()->SetParent(child->transform()));
    EXPECT_EQ(parent->transform()->Find("C"), child->transform());
    EXPECT_TRUE(child->transform()->SetParent(nullptr, false));
    EXPECT_NEAR(child->transform()->position().x, 1.0f, 1e-4f);
}

TEST_F(SceneGraphTest, ParentingIntoASurvivingObjectMovesTheChildAlong) {
    SceneGraph::LoadScene("Boot");
    auto* keeper = GameObject::Create("Keeper");
    keeper->DontDestroyOnLoad();
    auto* item = GameObject::Create("Item");
    item->transform()->SetParent(keeper->transform());
    Handle<GameObject> itemHandle(item);
    SceneGraph::LoadScene("Login");
    EXPECT_TRUE(itemHandle);
    EXPECT_TRUE(item->survivesSceneChanges());
}
