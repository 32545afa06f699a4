#include <gtest/gtest.h>

#include <corvane/framework/BaseKit/Asset.h>
#include <corvane/platform/Bundle/AssetBundle.h>
#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/Bundle/TextAsset.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/SceneGraph.h>
#include "Tests/Framework/SampleContent.h"

namespace {

using Engine::SceneObject;
using Engine::TextAsset;

// The text before the first slash, lowercased, is the bundle; the next segment, without trailing
// spaces, is the asset. "A/B/C" therefore gives "a" and "B" and drops the third part, while "X/"
// is accepted with an empty asset name.
TEST(AssetPathTest, SplitsIntoBundleAndAsset) {
    struct Case {
        const char* path;
        const char* bundle;
        const char* asset;
    } cases[] = {
        {"Prefabs/NetworkManager", "prefabs", "NetworkManager"},
        {"Prefabs/NetworkManager  ", "prefabs", "NetworkManager"},
        {"HotUpdate/HotUpdate.dll", "hotupdate", "HotUpdate.dll"},
        {"A/B/C", "a", "B"},
        {"X/", "x", ""},
    };
    for (const auto& c : cases) {
        Corvane::Asset asset(c.path);
        EXPECT_EQ(asset.bundle, c.bundle) << c.path;
        EXPECT_EQ(asset.asset, c.asset) << c.path;
    }
    // Only the path type throws here; a load given the same path ends as null with a warning, as
    // MissingBundleAndAssetYieldNothing checks.
    EXPECT_THROW(Corvane::Asset("NoSlash"), std::invalid_argument);
}

TEST_F(ContentTest, ManifestFirstAndOnce) {
    auto first = asset->Load<TextAsset>("Texts/Welcome");
    ASSERT_NE(Run(first), nullptr);
    auto loaded = Engine::AssetBundle::GetAllLoadedAssetBundles();
    // One requested bundle leaves two open, because the manifest bundle, named after the platform,
    // has to be opened ahead of it.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->bundleName(), "Linux");
    EXPECT_EQ(loaded[1]->bundleName(), "texts");
    auto* manifest = asset->manifestObject();
    ASSERT_NE(manifest, nullptr);

    auto second = asset->Load<SceneObject>("Prefabs/GameManager");
    ASSERT_NE(Run(second), nullptr);
    // The same pointer shows that the second load reused the manifest; the three open bundles are
    // then Linux, texts and prefabs.
    EXPECT_EQ(asset->manifestObject(), manifest);
    EXPECT_EQ(Engine::AssetBundle::GetAllLoadedAssetBundles().size(), 3u);
    EXPECT_EQ(Count(Engine::LogLevel::Error), 0);
}

TEST_F(ContentTest, TextIsSharedTemplatesAreCopied) {
    auto a = asset->Load<TextAsset>("Texts/Welcome");
    // A different spelling of the same asset: case and the trailing space are normalised away, so
    // both loads must give one shared object.
    auto b = asset->Load<TextAsset>("texts/Welcome ");
    auto* textA = Run(a);
    ASSERT_NE(textA, nullptr);
    EXPECT_EQ(Run(b), textA);
    EXPECT_NE(textA->text().find("欢迎来到 Corvane"), std::string_view::npos);

    auto p = asset->Load<SceneObject>("Prefabs/Player");
    // Asking for a component also instantiates the template and returns the component on that new
    // copy, so its scene object must differ from the one `p` produced.
    auto q = asset->Load<Game::PlayerController>("Prefabs/Player");
    auto* player = Run(p);
    auto* controller = Run(q);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(controller->sceneObject(), player);
    EXPECT_EQ(player->name(), "Player(Clone)");
    EXPECT_EQ(controller->playerName, "玩家");
    EXPECT_FLOAT_EQ(controller->speed, 4.5f);
    EXPECT_EQ(controller->health, 100);
    EXPECT_NE(player->transform()->Find("Body"), nullptr);
}

TEST_F(ContentTest, TemplateAskedForAsAnotherTypeBuildsNothing) {
    // A template read as a text or a data object is not a scene object: no copy comes to life.
    auto text = asset->Load<TextAsset>("Prefabs/Player");
    EXPECT_EQ(Run(text), nullptr);
    auto data = asset->Load<Engine::DataObject>("Prefabs/Player");
    Run(data);
    // One more frame before the search, so that a copy appearing late would be found too.
    Engine::FrameLoop::Step(0.01);
    EXPECT_EQ(Engine::SceneGraph::FindFirstOfType<Game::PlayerController>(true), nullptr);
}

// Both loads are started before either is run to its end, so the second asks for the prefabs
// bundle without waiting for the first to finish.
TEST_F(ContentTest, ConcurrentLoadsShareOneOpen) {
    auto a = asset->Load<SceneObject>("Prefabs/NetworkManager");
    auto b = asset->Load<SceneObject>("Prefabs/GameManager");
    auto* x = Run(a);
    auto* y = Run(b);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // A second open of the same bundle would have been refused with an error.
    EXPECT_EQ(Count(Engine::LogLevel::Error), 0);
    int prefabs = 0;
    for (auto* bundle : Engine::AssetBundle::GetAllLoadedAssetBundles()) prefabs += bundle->bundleName() == "prefabs";
    EXPECT_EQ(prefabs, 1);
}

// The bundle is written to the persistent folder before the first load and must win over the
// shipped one of the same name, whose Welcome text is different.
TEST_F(ContentTest, DownloadedCopyWins) {
    Engine::BundleWriter writer("texts");
    writer.Add("Welcome", Engine::AssetKind::Text, std::string("downloaded"));
    ASSERT_TRUE(Engine::File::WriteAtomic((persistent / "texts").string(), writer.Finish()));
    auto load = asset->Load<TextAsset>("Texts/Welcome");
    auto* text = Run(load);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "downloaded");
}

TEST_F(ContentTest, FileHoldingAnotherBundleIsRefused) {
    // A well-formed bundle under the wrong file name: the name stored inside is "prefabs", not
    // "texts". Were it kept open, the real prefabs bundle below would count as a second open and
    // be refused.
    std::filesystem::copy_file(streaming / "Linux" / "prefabs", persistent / "texts");
    auto load = asset->Load<TextAsset>("Texts/Welcome");
    EXPECT_EQ(Run(load), nullptr);
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "加载 texts 资源包失败"), 1);
    auto prefab = asset->Load<SceneObject>("Prefabs/GameManager");  // prefabs itself still loads
    EXPECT_NE(Run(prefab), nullptr);
}

// A damaged persistent file is not replaced by the good copy in the streaming folder: the load
// simply fails.
TEST_F(ContentTest, DamagedDownloadedCopyFailsWithTheWarning) {
    ASSERT_TRUE(Engine::File::WriteAtomic((persistent / "texts").string(), std::string_view("not a bundle")));
    auto load = asset->Load<TextAsset>("Texts/Welcome");
    EXPECT_EQ(Run(load), nullptr);
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "加载 texts 资源包失败"), 1);
}

TEST_F(ContentTest, MissingBundleAndAssetYieldNothing) {
    bool called = false;
    // LoadAsync returns nothing to run, so the warning awaited below is the sign that this load is
    // over. Checking `called` before that would prove nothing; a failed load must never call back.
    asset->LoadAsync<TextAsset>("Nothing/Here", [&](TextAsset*) { called = true; });
    auto missingAsset = asset->Load<TextAsset>("Texts/Nope");
    EXPECT_EQ(Run(missingAsset), nullptr);
    ASSERT_TRUE(RunUntil([&] { return Count(Engine::LogLevel::Warning, "加载 nothing 资源包失败") == 1; }));
    EXPECT_FALSE(called);
    auto component = asset->Load<Game::PlayerController>("Prefabs/Nope");
    EXPECT_EQ(Run(component), nullptr);  // nothing to instantiate: a warning
    EXPECT_GE(Count(Engine::LogLevel::Warning, "Prefabs/Nope"), 1);
    auto noSlash = asset->Load<TextAsset>("NoSlash");
    EXPECT_EQ(Run(noSlash), nullptr);
    EXPECT_GE(Count(Engine::LogLevel::Warning, "NoSlash"), 1);
}

TEST_F(ContentTest, MissingManifestIsRetriedOnTheNextLoad) {
    // Takes away the manifest bundle, a file with the platform's name inside the platform's
    // folder. The texts bundle is still in place, yet its load fails, since no bundle is opened
    // without the manifest.
    std::filesystem::rename(streaming / "Linux" / "Linux", folder.path / "manifest");
    auto first = asset->Load<TextAsset>("Texts/Welcome");
    EXPECT_EQ(Run(first), nullptr);
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "加载 Linux 资源包失败"), 1);
    std::filesystem::rename(folder.path / "manifest", streaming / "Linux" / "Linux");
    // The earlier failure must not be remembered: with the file back, the same request succeeds
    // without any reset.
    auto second = asset->Load<TextAsset>("Texts/Welcome");
    EXPECT_NE(Run(second), nullptr);
}

TEST_F(ContentTest, LoadAsyncCallsBackWithTheResult) {
    TextAsset* got = nullptr;
    // `got` stays null until the callback runs, so it serves as both the wait condition and the
    // result.
    asset->LoadAsync<TextAsset>("Texts/Welcome", [&](TextAsset* text) { got = text; });
    ASSERT_TRUE(RunUntil([&] { return got != nullptr; }));
}

TEST_F(ContentTest, UnloadThenLoadOpensAgain) {
    asset->Unload("never");  // nothing happens
    auto first = asset->Load<TextAsset>("Texts/Welcome");
    auto* text = Run(first);
    ASSERT_NE(text, nullptr);
    asset->Unload("texts");
    EXPECT_FALSE(asset->IsLoaded("texts"));
    // Unload closes the bundle but leaves its objects alive, unlike OnDisable in the last test.
    EXPECT_FALSE(text->IsDestroyed());  // objects already taken stay
    auto second = asset->Load<TextAsset>("Texts/Welcome");
    auto* again = Run(second);
    ASSERT_NE(again, nullptr);
    // The first text is still alive, so a different pointer really means a new object read from
    // the reopened bundle, not a reused address.
    EXPECT_NE(again, text);
    EXPECT_TRUE(asset->IsLoaded("texts"));
}

TEST_F(ContentTest, DependenciesLoadBeforeTheBundle) {
    auto scene = asset->LoadSceneAsync("Scenes/LoginScene");
    // The result is only a started scene operation, empty if the bundle could not be opened. The
    // scene's objects exist once the operation itself is done, hence the second wait before Find.
    auto& op = Run(scene);
    ASSERT_TRUE(op.has_value());
    EXPECT_TRUE(asset->IsLoaded("prefabs"));  // scenes depends on prefabs
    ASSERT_TRUE(RunUntil([&] { return op->isDone(); }));
    EXPECT_NE(SceneObject::Find("Login"), nullptr);
}

// OnDisable goes further than Unload: it closes every bundle, the manifest's included, and
// destroys the objects already handed out, so callers must not keep using them afterwards.
TEST_F(ContentTest, DisableStepUnloadsEverything) {
    auto load = asset->Load<TextAsset>("Texts/Welcome");
    auto* text = Run(load);
    ASSERT_NE(text, nullptr);
    asset->OnDisable();
    EXPECT_TRUE(Engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_TRUE(text->IsDestroyed());
    EXPECT_EQ(asset->manifestObject(), nullptr);
}

}  // namespace
