// The loading screen's figures, and whole boots from the sample content: the real asset server
// on loopback (a CA made at test time), the shipped boot scene, the game library loaded from
// its bundle, the tables and templates, and LoginScene.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <corvane/entry/HotUpdateEntry.h>
#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/platform/Bundle/AssetBundle.h>
#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/Code/CodeLoader.h>
#include <corvane/platform/Components/EngineComponents.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneGraph.h>
#include "Tests/Framework/AssetServerProcess.h"
#include "Tests/Framework/FrameworkFixture.h"

using Entry::HotUpdateEntry;

class HotUpdateEntryTest : public FrameworkTest {
protected:
    void SetUp() override {
        Engine::RegisterEngineComponents();
        FrameworkTest::SetUp();
        auto* settings = Corvane::SettingManager::Instance();
        settings->platform = Corvane::AssetPlatform::Linux;
        settings->remotePath = "http://127.0.0.1:1/never";  // refused: no request leaves
    }
    void TearDown() override {
        HotUpdateEntry::OnBootStep.Clear();
        HotUpdateEntry::OnBootFailed.Clear();
        FrameworkTest::TearDown();
    }

    /// A loading screen like the boot scene's, built by hand.
    HotUpdateEntry* MakeScreen() {
        auto* root = Engine::SceneObject::Create("Loading");
        root->SetActive(false);
        animator = root->AddComponent<Engine::Animator>();
        animator->AddState("Idle", 1.0f, 0, true);
        animator->AddState("10001Fade", 0.5f);
        bar = Engine::SceneObject::Create("Slider", root->transform())->AddComponent<Engine::Image>();
        bar->SetFillAmount(0.0f);
        percentText = Engine::SceneObject::Create("Percent", root->transform())->AddComponent<Engine::Text>();
        describeText = Engine::SceneObject::Create("Describe", root->transform())->AddComponent<Engine::Text>();
        auto* entry = root->AddComponent<HotUpdateEntry>();
        root->SetActive(true);
        return entry;
    }

    Engine::Animator* animator = nullptr;
    Engine::Image* bar = nullptr;
    Engine::Text* percentText = nullptr;
    Engine::Text* describeText = nullptr;
};

TEST_F(HotUpdateEntryTest, BarShowsBundlesDoneOverBundlesToDo) {
    HotUpdateEntry* entry = MakeScreen();
    ASSERT_EQ(entry->slider, bar);  // injected from the children named after the fields
    ASSERT_EQ(entry->percent, percentText);
    ASSERT_EQ(entry->describe, describeText);
    ASSERT_EQ(entry->animator, animator);

    entry->OnLoadStart(4);
    entry->OnLoadUpdate("ui", 0.3f);
    entry->OnLoadUpdate("ui", 1.0f);
    entry->OnLoadUpdate("prefabs", 0.5f);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.5f / 4.0f);
    EXPECT_EQ(percentText->text, "37.50%");
    EXPECT_EQ(describeText->text, "更新资源：PREFABS");
    entry->OnLoadUpdate("ui", 1.0f);  // a later pass over a bundle already seen
    EXPECT_FLOAT_EQ(entry->curProgress, 2.0f);
    EXPECT_EQ(entry->assetBundles, (std::vector<std::string>{"ui", "prefabs"}));
    int seen = 0;
    for (const auto& line : logs) seen += line.text == "更新资源：ui" || line.text == "更新资源：prefabs";
    EXPECT_EQ(seen, 2);
}

TEST_F(HotUpdateEntryTest, AfterTheUpdateTheBarFillsTheFadePlaysAndTheScreenGoesHalfASecondLater) {
    HotUpdateEntry* entry = MakeScreen();
    Engine::Handle<Engine::SceneObject> screen(entry->sceneObject());
    std::vector<std::string> steps;
    HotUpdateEntry::OnBootStep.Add({this, [&steps](std::string step) { steps.push_back(step); }});
    std::optional<std::string> failure;
    HotUpdateEntry::OnBootFailed.Add({this, [&failure](std::string text) { failure = text; }});
    // The refused server fails the update (five attempts, a frame each); the boot goes on.
    for (int frame = 0; frame < 10; ++frame) Engine::FrameLoop::Step(0.02);
    EXPECT_TRUE(steps.empty());  // the bar is still being tweened
    EXPECT_LT(bar->fillAmount(), 1.0f);
    // The update's requests finish on other threads: on a loaded machine that takes more frames,
    // so wait on real time (generously) rather than on a frame count.
    for (int frame = 0; frame < 5000 && animator->GetCurrentAnimatorStateInfo(0).name != "10001Fade"; ++frame) {
        Engine::FrameLoop::Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1.0f);
    EXPECT_EQ(percentText->text, "100.00%");
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "10001Fade");
    ASSERT_FALSE(steps.empty());  // code loading started with the fade
    EXPECT_EQ(steps.front(), "HotUpdate/mscorlib.dll");
    Engine::FrameLoop::StepFrames(4, 0.1);
    EXPECT_TRUE(screen.get());
    Engine::FrameLoop::StepFrames(2, 0.1);
    EXPECT_FALSE(screen.get());

    // No bundle anywhere: the code loading that went on meanwhile stops with a clear error.
    for (int frame = 0; frame < 2000 && !failure; ++frame) {
        Engine::FrameLoop::Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("HotUpdate/mscorlib.dll"), std::string::npos) << *failure;
}

#ifdef CORVANE_CLIENT_CONTENT
class BootTest : public HotUpdateEntryTest {
protected:
    void SetUp() override {
        HotUpdateEntryTest::SetUp();
        std::filesystem::create_directories(folder.path + "/streaming/Linux");
        std::filesystem::create_directories(folder.path + "/persistent");
        std::filesystem::copy_file(std::string(CORVANE_CLIENT_CONTENT) + "/Linux/scenes",
                                   folder.path + "/streaming/Linux/scenes");
        Engine::Application::SetStreamingFolder(folder.path + "/streaming");
        Engine::Application::SetPersistentFolder(folder.path + "/persistent");
        server = std::make_unique<TestSupport::AssetServerProcess>(CORVANE_ASSETS_PROGRAM, CORVANE_CLIENT_CONTENT,
                                                                   folder.path + "/certs");
        auto* settings = Corvane::SettingManager::Instance();
        settings->remotePath = server->baseUrl();
        settings->remoteCaFile = server->caFile;
        HotUpdateEntry::OnBootStep.Add({this, [this](std::string step) { steps.push_back(step); }});
        HotUpdateEntry::OnBootFailed.Add({this, [this](std::string text) { failure = text; }});
    }
    void TearDown() override {
        server.reset();
        Engine::Application::SetStreamingFolder("");
        Engine::Application::SetPersistentFolder("");
        HotUpdateEntryTest::TearDown();
    }

    /// Opens the shipped boot scene as the engine would and runs frames until LoginScene is
    /// active, the boot failed, or a generous bound passed.
    void Boot() {
        const std::string shipped = Corvane::SettingManager::GetStreamingPath("scenes");
        Engine::AssetBundle* bundle = Engine::AssetBundle::LoadFromFile(shipped);
        ASSERT_NE(bundle, nullptr);
        auto loading = Engine::AssetBundle::LoadSceneAsync("Boot");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool closed = false;
        while (std::chrono::steady_clock::now() < deadline && !failure) {
            Engine::FrameLoop::Step(1.0 / 60.0);
            if (!closed && loading.isDone()) {
                bundle->Unload(false);
                closed = true;
            }
            auto* active = Engine::SceneGraph::GetActiveScene();
            if (active && active->name() == "LoginScene" && !Corvane::GlobalManager::Scene()->isLoading) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    int Warnings() const {
        int count = 0;
        for (const auto& line : logs) count += line.type != Engine::LogLevel::Info;
        return count;
    }

    TestSupport::TempFolder folder;
    std::unique_ptr<TestSupport::AssetServerProcess> server;
    std::vector<std::string> steps;
    std::optional<std::string> failure;
};

TEST_F(BootTest, FromAnEmptyDataFolderTheBootReachesLoginSceneWithTheGameCodeAndTables) {
    Boot();
    ASSERT_FALSE(failure) << *failure;
    ASSERT_NE(Engine::SceneGraph::GetActiveScene(), nullptr);
    EXPECT_EQ(Engine::SceneGraph::GetActiveScene()->name(), "LoginScene");
    // Every supplement, in order, before the code; then tables, both templates, the scene.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"HotUpdate/mscorlib.dll", "HotUpdate/System.dll", "HotUpdate/System.Core.dll",
                                        "HotUpdate/Corvane.Net.dll", "HotUpdate/Corvane.dll", "HotUpdate/HotUpdate.dll",
                                        "DataTable", "Prefabs/NetworkManager", "Prefabs/GameManager", "LoginScene"}));
    EXPECT_EQ(Warnings(), 0);
    for (const auto& line : logs)
        if (line.type != Engine::LogLevel::Info) ADD_FAILURE() << line.text;

    // The table type came from the loaded library, registered under "HotUpdate".
    const Engine::Assembly* game = Engine::Reflection::GetAssembly("HotUpdate");
    ASSERT_NE(game, nullptr);
    const Engine::Type* tableType = game->GetType("Game.ItemDataTable");
    ASSERT_NE(tableType, nullptr);
    Engine::Object* table = nullptr;
    auto load = Corvane::GlobalManager::Asset()->Load<Engine::Object>("DataTable/ItemDataTable");
    for (int frame = 0; frame < 1000 && !load.IsCompleted(); ++frame) {
        Engine::FrameLoop::Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    table = load.Result();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Engine::Reflection::ToJson(Engine::Ref(*table))["dataList"].size(), 3u);
    for (const char* bundle : {"hotupdate", "datatable", "prefabs", "scenes", "Linux"})
        EXPECT_TRUE(Engine::File::Exists(folder.path + "/persistent/" + bundle)) << bundle;
}

TEST_F(BootTest, DownloadedCodeThatMatchesNoVerifiedCodeIsNotLoaded) {
    // The server's info as the client's, so nothing is downloaded, but a persistent hotupdate
    // bundle that is well-formed and differs from what the info names.
    const std::string info = TestSupport::ReadText(std::string(CORVANE_CLIENT_CONTENT) + "/Linux/AssetBundleInfo.json");
    TestSupport::WriteFile(folder.path + "/persistent/AssetBundleInfo.json", info);
    for (const char* bundle : {"datatable", "prefabs", "scenes", "Linux", "audios", "texts"})
        std::filesystem::copy_file(std::string(CORVANE_CLIENT_CONTENT) + "/Linux/" + bundle,
                                   folder.path + "/persistent/" + bundle);
    Engine::BundleWriter writer("hotupdate");
    for (const auto& name : HotUpdateEntry::assemblies)
        writer.Add(name, Engine::AssetKind::Bytes,
                   *Engine::File::ReadAllBytes(std::string(CORVANE_METADATA_DIR) + "/" + name));
    writer.Add("HotUpdate.dll", Engine::AssetKind::Bytes, *Engine::File::ReadAllBytes(CORVANE_GAME_LIBRARY));
    writer.Add("Extra", Engine::AssetKind::Text, std::string("not what the server listed"));
    const auto tampered = writer.Finish();
    ASSERT_TRUE(Engine::File::WriteAtomic(folder.path + "/persistent/hotupdate", tampered));

    Boot();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("matches no SHA-256"), std::string::npos) << *failure;
    EXPECT_EQ(Engine::Reflection::GetAssembly("HotUpdate"), nullptr);
    EXPECT_TRUE(Engine::CodeLoader::LoadedLibraries().empty());
    EXPECT_EQ(steps.back(), "HotUpdate/HotUpdate.dll");
}
#endif
