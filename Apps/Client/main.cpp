// corvane-client: the client's boot, headless. Against an HTTPS asset server it runs the
// resource update with a live progress bar, loads the game code from its bundle, the data
// tables and the two manager templates, and enters "LoginScene".
//   corvane-client --assets https://127.0.0.1:8000 [--ca FILE] [--data DIR] [--timeout S]
// The boot scene comes from the bundle "scenes" shipped in the streaming folder (default:
// "StreamingAssets" next to the program; --streaming DIR). Exit codes:
//   0 LoginScene entered after a complete update
//   2 bad arguments
//   3 LoginScene entered, but the update failed (the boot went on with the bundles it had)
//   4 the update ended with an error (a malformed or duplicate asset-info file, a failed write)
//   5 the game code, the data tables or a manager template could not be loaded
//   6 LoginScene was not entered (its load failed, or the time-out passed)
//   7 no shipped boot scene
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "Entry/HotUpdateEntry.h"
#include "Framework/CoreKit/FrameworkBoot.h"
#include "Framework/CoreKit/GlobalManager.h"
#include "Framework/CoreKit/RequestManager.h"
#include "Framework/CoreKit/SceneManager.h"
#include "Framework/CoreKit/SettingManager.h"
#include "Platform/Application.h"
#include "Platform/Bundle/AssetBundle.h"
#include "Platform/Components/EngineComponents.h"
#include "Platform/FrameLoop.h"
#include "Platform/IO/File.h"
#include "Platform/Log.h"
#include "Platform/SceneGraph.h"
#include "ProgressBar.h"
#ifdef CORVANE_CLIENT_WINDOW
#include "Debugger/Window/DebuggerWindow.h"
#endif

namespace {

enum ExitCode {
    Success = 0,
    Usage = 2,
    UpdateFailed = 3,
    UpdateError = 4,
    LoadFailed = 5,
    NoLogin = 6,
    NoBootScene = 7,
    NoWindow = 8
};

std::uint64_t SizeOf(const Corvane::Core::RequestManager& request, const std::string& name) {
    auto it = request.remoteAssets.find(name);
    if (it == request.remoteAssets.end()) return 0;
    try {
        return std::stoull(it->second.size);
    } catch (...) {
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"corvane-client: boots the client against an HTTPS asset server"};
    std::string assets;
    std::string ca;
    std::string data;
    std::string streaming;
    double timeout = 300.0;
    app.add_option("--assets", assets, "base URL of the asset server (https://host:port[/path])")->required();
    app.add_option("--ca", ca, "CA certificate (PEM) that signed the server's certificate")->check(CLI::ExistingFile);
    app.add_option("--data", data, "persistent data folder (downloads, asset info)");
    app.add_option("--streaming", streaming, "streaming-assets folder (shipped bundles)");
    app.add_option("--timeout", timeout, "seconds before giving up")->check(CLI::PositiveNumber);
    bool windowed = false;
    double linger = 0.0;
    app.add_flag("--window", windowed, "open a window with the in-game debugger over the boot");
    app.add_option("--linger", linger, "with --window: seconds the window stays open after the boot (0: until closed)")
        ->check(CLI::NonNegativeNumber);
    CLI11_PARSE(app, argc, argv);
    if (assets.rfind("https://", 0) != 0) {
        std::fprintf(stderr, "corvane-client: --assets must be an https:// URL (got %s)\n", assets.c_str());
        return Usage;
    }
    while (assets.size() > 8 && assets.back() == '/') assets.pop_back();

    const bool live = isatty(1);
    Client::ProgressBar bar(live);
    if (!data.empty()) {
        if (!Engine::File::CreateFolder(data, 0700)) {
            std::fprintf(stderr, "corvane-client: cannot create the data folder %s\n", data.c_str());
            return Usage;
        }
        Engine::Application::SetPersistentFolder(std::filesystem::absolute(data).string());
    }
    if (!streaming.empty()) Engine::Application::SetStreamingFolder(std::filesystem::absolute(streaming).string());

    // The engine's log, as lines above the bar; the update's own lines are part of the story.
    Engine::Log::SetEcho(false);
    bool errorLogged = false;
    bool warnedAfterLogin = false;
    std::string lastStep;
    Engine::Log::AddListener([&](const std::string& message, const std::string&, Engine::LogLevel level) {
        std::string text = message;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        switch (level) {
            case Engine::LogLevel::Info:
                bar.Line("  " + text);
                break;
            case Engine::LogLevel::Warning:
                bar.Line("  warning: " + text);
                if (lastStep == "LoginScene") warnedAfterLogin = true;
                break;
            default:
                bar.Line("  error: " + text);
                errorLogged = true;
                break;
        }
    });

    Engine::RegisterEngineComponents();
    Corvane::FrameworkBoot::Boot();
    auto* settings = Corvane::SettingManager::Instance();
    settings->platform = Corvane::AssetPlatform::Linux;
    settings->remotePath = assets;
    settings->remoteCaFile = ca.empty() ? std::string() : std::filesystem::absolute(ca).string();
    std::printf("corvane-client: assets %s, data %s\n", assets.c_str(),
                Engine::Application::persistentFolder().c_str());

    auto* request = Corvane::GlobalManager::Request();
    std::optional<bool> updated;
    request->OnLoadStart.Add({&bar, [&](int count) {
                                  std::uint64_t total = 0;
                                  for (const auto& name : request->updateAssets) total += SizeOf(*request, name);
                                  bar.Line("update: " + std::to_string(count) + " bundle(s) to download");
                                  bar.Start(count, total);
                              }});
    request->OnLoadUpdate.Add(
        {&bar, [&](std::string name, float value) { bar.Update(name, value, SizeOf(*request, name)); }});
    request->OnLoadComplete.Add({&bar, [&](bool ok) {
                                     bar.Finish();
                                     updated = ok;
                                     bar.Line(ok ? "update: complete"
                                                 : "update: failed, booting with the bundles present");
                                 }});
    std::optional<std::string> failure;
    Entry::HotUpdateEntry::OnBootStep.Add({&bar, [&](std::string step) {
                                               lastStep = step;
                                               bar.Line("boot: " + step);
                                           }});
    Entry::HotUpdateEntry::OnBootFailed.Add({&bar, [&](std::string text) { failure = text; }});

    // The boot scene, as the engine would open it: straight from the shipped bundle, which is
    // closed again so that the asset manager later loads the (possibly downloaded) current one.
    const std::string bootBundle = Corvane::SettingManager::GetStreamingPath("scenes");
    Engine::AssetBundle* boot =
        Engine::File::Exists(bootBundle) ? Engine::AssetBundle::LoadFromFile(bootBundle) : nullptr;
    if (!boot) {
        std::fprintf(stderr, "corvane-client: no boot scene: %s cannot be opened\n", bootBundle.c_str());
        return NoBootScene;
    }
    auto bootScene = Engine::AssetBundle::LoadSceneAsync("Boot");

#ifdef CORVANE_CLIENT_WINDOW
    std::unique_ptr<Corvane::DebuggerWindow> window;
    if (windowed) {
        Engine::WindowGui::Settings settings;
        settings.title = "Corvane client";
        std::string error;
        window = Corvane::DebuggerWindow::Open(settings, &error);
        if (!window) {
            std::fprintf(stderr, "corvane-client: cannot open a window: %s\n", error.c_str());
            return NoWindow;
        }
    }
#else
    if (windowed) {
        std::fprintf(stderr, "corvane-client: built without the window (no GLFW/OpenGL)\n");
        return NoWindow;
    }
#endif

    const auto start = std::chrono::steady_clock::now();
    const auto frame = std::chrono::microseconds(1000000 / 60);
    std::optional<std::chrono::steady_clock::time_point> bootedAt;  // with --window: when the boot ended
    auto next = start;
    int code = NoLogin;
    bool bootOpened = false;
    for (;;) {
        Engine::FrameLoop::RunFrame();
        if (bootedAt) {
            // The boot is over; the window stays until it is closed (which quits) or --linger ends.
            if (Engine::Application::isQuitting() ||
                (linger > 0 && std::chrono::steady_clock::now() - *bootedAt > std::chrono::duration<double>(linger)))
                break;
            next += frame;
            std::this_thread::sleep_until(next);
            continue;
        }
        if (!bootOpened && bootScene.isDone()) {
            bootOpened = true;
            boot->Unload(false);
            try {
                bootScene.Result();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "corvane-client: the boot scene cannot be loaded: %s\n", e.what());
                code = NoBootScene;
                break;
            }
        }
        auto* scenes = Corvane::GlobalManager::Scene();
        auto* active = Engine::SceneGraph::GetActiveScene();
        if (lastStep == "LoginScene" && scenes && !scenes->isLoading && active && active->name() == "LoginScene") {
            bar.Line("scene: LoginScene");
            code = updated.value_or(false) ? Success : UpdateFailed;
            if (!windowed) break;
            bootedAt = std::chrono::steady_clock::now();
            continue;
        }
        if (failure) {
            code = LoadFailed;
            break;
        }
        if (warnedAfterLogin && scenes && scenes->isLoading) break;  // the scene load failed (logged)
        if (errorLogged && !updated) {
            code = UpdateError;
            break;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(timeout)) {
            bar.Line("corvane-client: time-out");
            break;
        }
        next += frame;
        std::this_thread::sleep_until(next);
        if (std::chrono::steady_clock::now() > next + frame * 4) next = std::chrono::steady_clock::now();
    }
    bar.Finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("corvane-client: exit %d after %.2f s\n", code, seconds);
    Corvane::FrameworkBoot::Shutdown();
    return code;
}
