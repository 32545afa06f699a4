#pragma once
// The sample content (Content/, packed by the build into CORVANE_CONTENT_DIR) as the framework
// tests use it: a fixture with a booted framework whose streaming folder holds a copy of the
// packed Linux bundles and whose persistent folder starts empty, and the game types the content
// names (the sample game library's, registered here in "Assembly-CSharp").
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Apps/Client/HotUpdate/GameTypes.h"
#include <corvane/framework/BaseKit/DataTable.h>
#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Task.h>
#include "Tests/Framework/FrameworkFixture.h"
#include "Tests/Platform/TempFolder.h"

class ContentTest : public FrameworkTest {
protected:
    void SetUp() override {
        streaming = std::filesystem::path(folder / "streaming");
        persistent = std::filesystem::path(folder / "persistent");
        std::filesystem::create_directories(streaming / "Linux");
        std::filesystem::create_directories(persistent);
        std::filesystem::copy(std::filesystem::path(CORVANE_CONTENT_DIR) / "Linux", streaming / "Linux",
                              std::filesystem::copy_options::recursive);
        Engine::Application::SetStreamingFolder(streaming.string());
        Engine::Application::SetPersistentFolder(persistent.string());
        FrameworkTest::SetUp();
        Corvane::SettingManager::Instance()->platform = Corvane::AssetPlatform::Linux;
        asset = Corvane::GlobalManager::Asset();
    }

    /// Runs frames until `task` finishes (worker threads complete meanwhile); generous bound.
    template <class T>
    decltype(auto) Run(Engine::Task<T>& task) {
        for (int frame = 0; frame < 5000 && !task.IsCompleted(); ++frame) {
            Engine::FrameLoop::Step(0.01);
            if (!task.IsCompleted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(task.IsCompleted());
        return task.Result();
    }
    /// Runs frames until `done` holds.
    template <class F>
    bool RunUntil(F done) {
        for (int frame = 0; frame < 5000 && !done(); ++frame) {
            Engine::FrameLoop::Step(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    int Count(Engine::LogLevel level, const std::string& part = "") const {
        int n = 0;
        for (const auto& line : logs)
            if (line.type == level && line.text.find(part) != std::string::npos) ++n;
        return n;
    }

    TempFolder folder{"corvane-content"};
    std::filesystem::path streaming;
    std::filesystem::path persistent;
    Corvane::Core::AssetManager* asset = nullptr;
};
