#include "Platform/Application.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <unistd.h>

#include "Platform/Behaviour.h"
#include "Platform/DataObject.h"
#include "Platform/FrameLoop.h"
#include "Platform/Guard.h"
#include "Platform/MainThread.h"
#include "Platform/Resources.h"
#include "Platform/SceneGraph.h"
#include "Platform/Time.h"
#include "Platform/Yield.h"

namespace Engine {
namespace {

struct AppState {
    std::optional<std::string> persistent;
    std::optional<std::string> streaming;
    std::optional<std::string> privateData;
    std::string product = "Corvane";
    std::string company = "Corvane";
    bool playing = false;
};

AppState& State() {
    static AppState state;
    return state;
}

std::string ExecutableFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error).string();
    return exe.parent_path().string();
}

std::string UserDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
    return std::filesystem::temp_directory_path().string();
}

}  // namespace

std::string Application::persistentFolder() {
    auto& state = State();
    if (state.persistent) return *state.persistent;
    return UserDataFolder() + "/" + state.company + "/" + state.product;
}

std::string Application::streamingFolder() {
    auto& state = State();
    if (state.streaming) return *state.streaming;
    return ExecutableFolder() + "/StreamingAssets";
}

std::string Application::privateFolder() {
    auto& state = State();
    if (state.privateData) return *state.privateData;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = std::filesystem::temp_directory_path().string();
    return base + "/" + state.company + "/" + state.product;
}

void Application::SetPrivateFolder(std::string path) { State().privateData = std::move(path); }

std::string Application::dataPath() { return ExecutableFolder(); }

void Application::SetPersistentFolder(std::string path) { State().persistent = std::move(path); }
void Application::SetStreamingFolder(std::string path) { State().streaming = std::move(path); }
const std::string& Application::productName() { return State().product; }
const std::string& Application::companyName() { return State().company; }
void Application::SetProductName(std::string name) { State().product = std::move(name); }

bool Application::isPlaying() { return !quitStarted; }

CallbackList<>& Application::quitting() {
    static CallbackList<> list;
    return list;
}

void Application::Quit() {
    if (quitRequested || quitStarted) return;
    quitRequested = true;
    if (!FrameLoop::inFrame()) PerformQuit();
}

bool Application::QuitRequested() { return quitRequested && !quitStarted; }

void Application::PerformQuit() {
    if (quitStarted) return;
    quitStarted = true;
    RunGuarded([] { quitting().Invoke(); });
    for (auto& h : FrameLoop::EnabledBehaviours())
        if (auto* b = h.get()) RunGuarded([b] { b->OnAppQuit(); });
    SceneGraph::Reset();
}

void Application::Reset() {
    // Routines first, while the objects their frames may refer to still exist.
    CoroutineScheduler::Clear();
    SceneGraph::Reset();
    MainThread::Clear();
    MainThread::BindToCurrentThread();
    FrameLoop::Clear();
    Object::FlushDestroyed();
    BuiltinResources::Clear();
    DataObject::Clear();
    Object::FlushDestroyed();
    Time::Reset();
    quitting().Clear();
    quitStarted = false;
    quitRequested = false;
    runInBackground = false;
}

}  // namespace Engine
