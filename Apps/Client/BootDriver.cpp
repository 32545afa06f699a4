/*
 * Runs the client's boot as a state machine that callbacks feed. Start hooks the log, the request
 * manager's load events and the boot entry's events; those handlers only print through the
 * progress bar and record flags or texts, and Step turns what they recorded into a State after
 * each frame. UseFolders has to come before Start, which looks for the boot bundle under the
 * streaming folder. After that the caller alternates Step and WaitFrame. The first state other
 * than Booting is final, though Step goes on running frames.
 */
#include "BootDriver.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include <corvane/entry/HotUpdateEntry.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/RequestManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Components/EngineComponents.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneGraph.h>

namespace Client {

namespace {

// Integer division gives 16666 microseconds, a hair under a true sixtieth of a second.
constexpr auto frame = std::chrono::microseconds(1000000 / 60);

// A bundle's size from the asset info (0 when unknown or unreadable).
std::uint64_t SizeOf(const Corvane::Core::RequestManager& request, const std::string& name) {
    auto it = request.remoteAssets.find(name);
    if (it == request.remoteAssets.end()) return 0;
    try {
        // The asset info holds the size as text. stoull throws when it finds no number or one too
        // large; the result is then 0, so a bad entry only makes the displayed figures smaller and
        // cannot stop the update.
        return std::stoull(it->second.size);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// Descriptor 1 is stdout, where the bar is drawn. The parameter hides the member of the same name,
// hence this-> in the body.
BootDriver::BootDriver(Settings settings) : settings(std::move(settings)), progress(isatty(1)) {
    auto& url = this->settings.assets;
    while (url.size() > 8 && url.back() == '/') url.pop_back();
}

bool BootDriver::UseFolders(const std::string& data, const std::string& streaming) {
    if (!data.empty()) {
        // Mode 0700 keeps the data folder to its owner. Both folders are made absolute, so a later
        // change of working directory does not move them; an empty argument leaves the runtime's
        // own setting.
        if (!Engine::File::CreateFolder(data, 0700)) {
            std::fprintf(stderr, "%s: cannot create the data folder %s\n", settings.program.c_str(), data.c_str());
            return false;
        }
        Engine::Application::SetPersistentFolder(std::filesystem::absolute(data).string());
    }
    if (!streaming.empty()) Engine::Application::SetStreamingFolder(std::filesystem::absolute(streaming).string());
    return true;
}

bool BootDriver::Start() {
    // The engine's log, as lines above the bar; the update's own lines are part of the story.
    Engine::Log::SetEcho(false);
    Engine::Log::AddListener([this](const std::string& message, const std::string&, Engine::LogLevel level) {
        if (level == Engine::LogLevel::Info && !settings.echoInfo) return;
        std::string text = message;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        switch (level) {
            case Engine::LogLevel::Info:
                progress.Line("  " + text);
                break;
            case Engine::LogLevel::Warning:
                // A warning the program takes leaves the switch before warnedAfterLogin is set, so
                // it can never end the boot as SceneFailed.
                if (settings.takeWarning && settings.takeWarning(text)) break;
                progress.Line("  warning: " + text);
                if (lastStep == "LoginScene") warnedAfterLogin = true;
                break;
            default:
                progress.Line("  error: " + text);
                // Stays set for good. Step heeds it only until the update has a result, while
                // bootError records errors up to the login step.
                errorLogged = true;
                if (lastStep != "LoginScene") bootError = true;
                break;
        }
    });

    Engine::RegisterEngineComponents();
    Corvane::FrameworkBoot::Boot();
    auto* setting = Corvane::SettingManager::Instance();
    setting->platform = Corvane::AssetPlatform::Linux;
    setting->remotePath = settings.assets;
    // An empty path is passed on empty, not made absolute, because empty selects the system's
    // certificates.
    setting->remoteCaFile = settings.ca.empty() ? std::string() : std::filesystem::absolute(settings.ca).string();
    std::printf("%s: assets %s, data %s\n", settings.program.c_str(), settings.assets.c_str(),
                Engine::Application::persistentFolder().c_str());

    auto* request = Corvane::GlobalManager::Request();
    request->OnLoadStart.Add({&progress, [this, request](int count) {
                                  std::uint64_t total = 0;
                                  if (settings.bundleSizes)
                                      for (const auto& name : request->updateAssets) total += SizeOf(*request, name);
                                  progress.Line("update: " + std::to_string(count) + " bundle(s) to download");
                                  progress.Start(count, total);
                              }});
    request->OnLoadUpdate.Add({&progress, [this, request](std::string name, float value) {
                                   progress.Update(name, value, settings.bundleSizes ? SizeOf(*request, name) : 0);
                               }});
    request->OnLoadComplete.Add({&progress, [this, request](bool ok) {
                                     // The bar is closed first, so that the lines below print
                                     // plainly and do not redraw it.
                                     progress.Finish();
                                     // Set on failure as well: having a value means the update has
                                     // ended, and the value says how.
                                     updateResult = ok;
                                     if (ok) {
                                         progress.Line("update: complete");
                                         return;
                                     }
                                     // The summary names why: the last cause of each failed file.
                                     std::string why;
                                     for (const auto& cause : request->failureCauses())
                                         why += (why.empty() ? "" : "; ") + cause;
                                     progress.Line(settings.updateFailedLine + (why.empty() ? "" : " (" + why + ")"));
                                 }});
    Entry::HotUpdateEntry::OnBootStep.Add({&progress, [this](std::string step) {
                                               lastStep = step;
                                               progress.Line("boot: " + step);
                                           }});
    Entry::HotUpdateEntry::OnBootFailed.Add({&progress, [this](std::string text) { failureText = text; }});

    // The boot scene, as the engine would open it: straight from the shipped bundle.
    const std::string bootBundle = Corvane::SettingManager::GetStreamingPath("scenes");
    boot = Engine::File::Exists(bootBundle) ? Engine::AssetBundle::LoadFromFile(bootBundle) : nullptr;
    if (!boot) {
        std::fprintf(stderr, "%s: no boot scene: %s cannot be opened\n", settings.program.c_str(), bootBundle.c_str());
        return false;
    }
    // This only starts the load; the frames run by Step carry it on until isDone().
    bootScene = Engine::AssetBundle::LoadSceneAsync("Boot");
    startTime = next = std::chrono::steady_clock::now();
    return true;
}

// The boot step alone is not enough, since it can be reported before the scene is there. The scene
// manager must also be idle and the active scene be the login scene.
bool BootDriver::LoginReached() const {
    auto* scenes = Corvane::GlobalManager::Scene();
    auto* active = Engine::SceneGraph::GetActiveScene();
    return lastStep == "LoginScene" && scenes && !scenes->isLoading && active && active->name() == "LoginScene";
}

BootDriver::State BootDriver::Step() {
    // The frame runs before the state is looked at, so a program can keep calling Step to drive
    // the engine after the boot has ended.
    Engine::FrameLoop::RunFrame();
    if (state != State::Booting) return state;
    if (!bootOpened && bootScene && bootScene->isDone()) {
        bootOpened = true;
        // Closed again so that the asset manager later loads the (possibly downloaded) current one.
        boot->Unload(false);
        try {
            // Called only for the exception it throws when the load failed; the scene itself is
            // not needed here.
            bootScene->Result();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: the boot scene cannot be loaded: %s\n", settings.program.c_str(), e.what());
            return state = State::BootSceneFailed;
        }
    }
    // Success is tested before the failures, so a login reached in the same frame as a logged
    // error or the timeout still counts.
    if (LoginReached()) {
        progress.Line("scene: LoginScene");
        return state = State::LoggedIn;
    }
    if (failureText) return state = State::LoadFailed;
    auto* scenes = Corvane::GlobalManager::Scene();
    if (warnedAfterLogin && scenes && scenes->isLoading) return state = State::SceneFailed;  // logged
    // This tests whether the optional is empty, not whether it holds false: errors logged after
    // the update ended do not match.
    if (errorLogged && !updateResult) return state = State::UpdateError;
    if (std::chrono::steady_clock::now() - startTime > std::chrono::duration<double>(settings.timeoutSeconds))
        return state = State::TimedOut;
    return state;
}

void BootDriver::WaitFrame() {
    // The deadline moves by a fixed step instead of being taken from the current time, so
    // oversleeping in one frame does not add up over many.
    next += frame;
    std::this_thread::sleep_until(next);
    // A lag of up to four frames, about 67 ms, is made up by frames that do not sleep. Beyond that
    // the schedule restarts from now, dropping the missed frames.
    if (std::chrono::steady_clock::now() > next + frame * 4) next = std::chrono::steady_clock::now();
}

}  // namespace Client
