/*
 * Runs scene loads through the scene manager against the packed sample bundles, stepping frames
 * until each load ends or fails. An object named BootOnly is created in the open scene before each
 * test, so whether it can still be found afterwards tells if the load replaced what was open.
 * Failures show up as logged warnings and a cleared isLoading flag while the old scene stays.
 */
#include <gtest/gtest.h>

#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/platform/SceneGraph.h>
#include "Tests/Framework/SampleContent.h"

namespace {

using Engine::SceneObject;

class SceneLoadingTest : public ContentTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: it copies the bundles and sets the folders and
        // platform that the loads depend on.
        ContentTest::SetUp();
        scenes = Corvane::GlobalManager::Scene();
        SceneObject::Create("BootOnly");
    }
    Corvane::Core::SceneManager* scenes = nullptr;
};

TEST_F(SceneLoadingTest, LoadReplacesTheOpenScenes) {
    auto load = scenes->Load("LoginScene");
    EXPECT_TRUE(scenes->isLoading);
    bool sawLoading = false;
    ASSERT_TRUE(RunUntil([&] {
        // RunUntil evaluates its predicate before the first step, so the flag is sampled at least
        // once before any frame runs.
        sawLoading |= scenes->isLoading;
        return load.IsCompleted();
    }));
    EXPECT_TRUE(sawLoading);
    EXPECT_FALSE(scenes->isLoading);
    EXPECT_EQ(scenes->ToString(), "LoginScene");
    EXPECT_EQ(SceneObject::Find("BootOnly"), nullptr);
    EXPECT_NE(SceneObject::Find("Login"), nullptr);
    EXPECT_NE(Corvane::GlobalManager::Instance(), nullptr);  // the global manager survives
    EXPECT_TRUE(asset->IsLoaded("scenes"));
    EXPECT_TRUE(asset->IsLoaded("prefabs"));
    EXPECT_EQ(Count(Engine::LogLevel::Warning), 0);
}

TEST_F(SceneLoadingTest, LoadAsyncCallsBackOnceWhenTheLoadStarts) {
    int calls = 0;
    Engine::AsyncOperation<Engine::Scene*> seen;
    scenes->LoadAsync("Boot", [&](Engine::AsyncOperation<Engine::Scene*> operation) {
        ++calls;
        seen = operation;
        (void)operation.progress();
    });
    // Until the callback runs, seen is only a default handle, so its isDone is not consulted
    // before this wait succeeds.
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    EXPECT_FALSE(scenes->isLoading);  // cleared once the load has started
    ASSERT_TRUE(RunUntil([&] { return seen.isDone(); }));
    // Counted again after completion, to catch a second callback made when the operation finishes.
    EXPECT_EQ(calls, 1);
    EXPECT_NE(SceneObject::Find("Loading"), nullptr);
}

TEST_F(SceneLoadingTest, MissingBundleKeepsTheSceneAndWarns) {
    // Only this test's copy of the bundle is removed; the packed content stays intact for other
    // tests.
    std::filesystem::remove(streaming / "Linux" / "scenes");
    auto load = scenes->Load("LoginScene");
    Run(load);
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "异步加载 " + Corvane::Red("LoginScene") + " 场景失败\n"), 1);
    // Cleared after the failure: left set, every state machine would refuse its changes.
    EXPECT_FALSE(scenes->isLoading);
    EXPECT_NE(SceneObject::Find("BootOnly"), nullptr);

    bool called = false;
    scenes->LoadAsync("LoginScene", [&](Engine::AsyncOperation<Engine::Scene*>) { called = true; });
    ASSERT_TRUE(RunUntil([&] {
        // The log still holds the warning from Load, so the second failure brings the count to 2.
        return Count(Engine::LogLevel::Warning, "异步加载 " + Corvane::Red("LoginScene") + " 场景失败\n") == 2;
    }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(scenes->isLoading);
}

TEST_F(SceneLoadingTest, SceneNotInItsBundleWarns) {
    auto load = scenes->Load("NoSuchScene");
    Run(load);
    // Here the bundle is present but lacks the scene, and the failure must end in the same state
    // as a missing bundle.
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "异步加载 " + Corvane::Red("NoSuchScene") + " 场景失败"), 1);
    EXPECT_FALSE(scenes->isLoading);
    EXPECT_NE(SceneObject::Find("BootOnly"), nullptr);
}

}  // namespace
