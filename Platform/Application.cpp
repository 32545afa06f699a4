#include <corvane/platform/Application.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include <unistd.h>

#include <corvane/platform/Behaviour.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Guard.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/Resources.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Worker.h>
#include <corvane/platform/Yield.h>

namespace Engine {

namespace detail {
namespace {

constexpr auto SLOT_COUNT = static_cast<std::size_t>(ProcessSlot::Count);

// Constant-initialised and trivially destructible, so valid from before static initialisation
// to the very end of the process, also while and after the owner below tears the states down.
constinit std::array<std::atomic<void*>, SLOT_COUNT> slotState{};
constinit std::array<void (*)(void*), SLOT_COUNT> slotDestroy{};
constinit std::atomic<bool> tornDown{false};
constinit std::recursive_mutex creation;  // recursive: a state may use another while it is built

// Destroys every state in slot order when the process exits. Built at the first creation of any
// state, so it is destroyed after every static built later (the framework's, the game's), which
// may still use the platform while they die.
struct Teardown {
    ~Teardown() {
        std::unique_lock lock(creation);
        tornDown = true;
        for (std::size_t i = 0; i < SLOT_COUNT; ++i) {
            // Left in place while it dies: a worker finishing its job during the join still finds
            // its pool; later slots are still whole.
            void* state = slotState[i].load();
            if (!state) continue;
            lock.unlock();
            slotDestroy[i](state);
            lock.lock();
            slotState[i] = nullptr;
        }
    }
};

}  // namespace

void* AcquireProcessState(ProcessSlot slot, void* (*create)(), void (*destroy)(void*)) {
    auto& state = slotState[static_cast<std::size_t>(slot)];
    if (void* existing = state.load(std::memory_order_acquire)) return existing;
    std::lock_guard lock(creation);
    if (void* existing = state.load(std::memory_order_relaxed)) return existing;
    if (!tornDown) static Teardown teardown;
    void* created = create();
    slotDestroy[static_cast<std::size_t>(slot)] = destroy;
    state.store(created, std::memory_order_release);
    return created;
}

}  // namespace detail

namespace {

struct AppState {
    std::optional<std::string> persistent;
    std::optional<std::string> streaming;
    std::optional<std::string> privateData;
    std::string product = "Corvane";
    std::string company = "Corvane";
    CallbackList<> quitting;
    CallbackList<> quitFinished;
};

AppState& State() { return detail::ProcessState<AppState>(detail::ProcessSlot::Application); }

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

CallbackList<>& Application::quitting() { return State().quitting; }
CallbackList<>& Application::quitFinished() { return State().quitFinished; }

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
    // After the scenes: their disable and destroy steps close what blocking jobs wait on.
    Worker::Join();
    quitFinishedFlag = true;
    RunGuarded([] { quitFinished().Invoke(); });
    quitFinished().Clear();
}

void Application::Reset() {
    // Routines first, while the objects their frames may refer to still exist.
    CoroutineScheduler::Clear();
    SceneGraph::Reset();
    Worker::Join();  // nothing a previous run started may post into the fresh queue
    MainThread::Clear();
    MainThread::BindToCurrentThread();
    FrameLoop::Clear();
    Object::FlushDestroyed();
    BuiltinResources::Clear();
    DataObject::Clear();
    Object::FlushDestroyed();
    Time::Reset();
    quitting().Clear();
    quitFinished().Clear();
    quitStarted = false;
    quitRequested = false;
    quitFinishedFlag = false;
    runInBackground = false;
}

}  // namespace Engine
