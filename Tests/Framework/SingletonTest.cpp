/*
 * Exercises two singleton bases, one whose object outlives scene changes and one whose object dies
 * with its scene. A test reaches the instance through Instance() or adds the component by hand,
 * then compares pointers, counts objects by name in the loaded scenes, or reads the entries
 * collected in `logs`. Access is expected to give null, with nothing created, once the application
 * is quitting or when the call comes from a second thread.
 */
#include <thread>

#include <corvane/framework/Singleton/GlobalSingleton.h>
#include <corvane/framework/Singleton/SceneSingleton.h>
#include "FrameworkFixture.h"
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneGraph.h>

using namespace Corvane;

namespace Game {
class Audio final : public GlobalSingleton<Audio> {};
class Hud final : public SceneSingleton<Hud> {
public:
    int awakeCount = 0;

protected:
    void OnCreate() override {
        // This override replaces the base hook, so the base's own creation work runs for Hud only
        // through this explicit call.
        SceneSingleton<Hud>::OnCreate();
        ++awakeCount;
    }
};
}  // namespace Game

namespace {

class SingletonTest : public FrameworkTest {};

// Whole names are compared, so a Hud placed on an object called "first" is not counted. That
// separates objects made by Instance(), which carry the class name, from hosts a test built
// itself.
int CountNamed(const std::string& name) {
    int n = 0;
    for (auto* scene : Engine::SceneGraph::LoadedScenes())
        for (auto* go : scene->GetAllSceneObjects()) n += go->name() == name;
    return n;
}

}  // namespace

TEST_F(SingletonTest, GlobalInstanceIsCreatedOnceAndSurvivesSceneChanges) {
    auto* audio = Game::Audio::Instance();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Game::Audio::Instance(), audio);
    EXPECT_EQ(CountNamed("Audio"), 1);
    EXPECT_TRUE(audio->sceneObject()->survivesSceneChanges());
    // The scene's builder is empty, so whatever is found after the load was carried over or made
    // on demand.
    Engine::SceneGraph::RegisterScene("Next", [](Engine::Scene&) {});
    Engine::SceneGraph::LoadScene("Next");
    EXPECT_EQ(Game::Audio::Instance(), audio);
}

TEST_F(SingletonTest, SceneDuplicateIsWarnedAndLosesOnlyItsComponent) {
    auto* first = Engine::SceneObject::Create("first")->AddComponent<Game::Hud>();
    auto* secondObject = Engine::SceneObject::Create("second");
    // The duplicate is already destroyed when AddComponent returns. The handle turns false for a
    // destroyed component, which a raw pointer could not report.
    Engine::Handle<Game::Hud> second(secondObject->AddComponent<Game::Hud>());
    EXPECT_FALSE(second);
    EXPECT_FALSE(secondObject->IsDestroyed());
    EXPECT_EQ(Game::Hud::Instance(), first);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].type, Engine::LogLevel::Warning);
    EXPECT_EQ(logs[0].text, "Game.Hud单例重复！");
    EXPECT_FALSE(first->sceneObject()->survivesSceneChanges());
}

TEST_F(SingletonTest, SceneInstanceDiesWithItsSceneAndIsRecreated) {
    auto* hud = Game::Hud::Instance();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->awakeCount, 1);
    Engine::SceneGraph::RegisterScene("Next", [](Engine::Scene&) {});
    Engine::SceneGraph::LoadScene("Next");
    auto* again = Game::Hud::Instance();
    ASSERT_NE(again, nullptr);
    // The new instance is recognised by its scene. Together with the count of one, this shows that
    // the old object went with the old scene.
    EXPECT_EQ(again->sceneObject()->scene()->name(), "Next");
    EXPECT_EQ(CountNamed("Hud"), 1);
}

TEST_F(SingletonTest, ExistingActiveComponentIsFound) {
    Engine::SceneGraph::DeferredCreate batch;  // not registered yet, as while a scene is built
    auto* placed = Engine::SceneObject::Create("placed")->AddComponent<Game::Hud>();
    // OnCreate has not run yet, so the component cannot have announced itself; the access has to
    // find it among the active objects.
    EXPECT_EQ(Game::Hud::Instance(), placed);
}

TEST_F(SingletonTest, GlobalInstanceCreatedWhileAwakeIsDeferredStillSurvives) {
    Engine::SceneGraph::DeferredCreate batch;
    auto* audio = Game::Audio::Instance();
    ASSERT_NE(audio, nullptr);
    // The survival mark must already be set here, although the deferred OnCreate has not had its
    // turn.
    EXPECT_TRUE(audio->sceneObject()->survivesSceneChanges());
}

TEST_F(SingletonTest, NullBeforeTheFrameworkAndWhileQuitting) {
    Engine::Application::Quit();
    EXPECT_EQ(Game::Audio::Instance(), nullptr);
    EXPECT_EQ(Game::Hud::Instance(), nullptr);
    EXPECT_EQ(CountNamed("Audio"), 0);
}

TEST_F(SingletonTest, DestroyingTheDuplicateKeepsTheFirstAsInstance) {
    auto* first = Engine::SceneObject::Create("first")->AddComponent<Game::Hud>();
    // Inactive, so a lookup among the active objects would no longer find it.
    first->sceneObject()->SetActive(false);
    auto* secondObject = Engine::SceneObject::Create("second");
    secondObject->AddComponent<Game::Hud>();
    EXPECT_EQ(Game::Hud::Instance(), first);
    // Zero shows that the access above did not quietly create a replacement object for the
    // inactive first one.
    EXPECT_EQ(CountNamed("Hud"), 0);
}

TEST_F(SingletonTest, DestroyingTheInstanceLetsTheNextAccessCreateOne) {
    auto* hud = Game::Hud::Instance();
    ASSERT_NE(hud, nullptr);
    Engine::Object::Destroy(hud->sceneObject());
    auto* again = Game::Hud::Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, hud);
    EXPECT_EQ(again->awakeCount, 1);
}

// Finding or creating the instance touches the scene graph, which only the main thread may do:
// from another thread the call is refused with an assertion instead of racing the main thread.
TEST_F(SingletonTest, InstanceFromAnotherThreadIsRefusedAndCreatesNothing) {
    // Starts as a non-null marker that is never dereferenced, so the null seen later proves the
    // thread really stored a result. Joining before the read keeps the two threads from touching
    // the variable at once.
    Game::Audio* fromThread = reinterpret_cast<Game::Audio*>(1);
    std::thread([&] { fromThread = Game::Audio::Instance(); }).join();
    EXPECT_EQ(fromThread, nullptr);
    EXPECT_EQ(CountNamed("Audio"), 0);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].type, Engine::LogLevel::Assertion);
    EXPECT_NE(logs[0].text.find("Game.Audio.Instance called from a thread other than the main thread"),
              std::string::npos);
    // The main thread still gets the one instance.
    ASSERT_NE(Game::Audio::Instance(), nullptr);
    EXPECT_EQ(CountNamed("Audio"), 1);
}
