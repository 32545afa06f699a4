#pragma once
// Application: process-wide state of the engine: the data folders, quitting, and a full reset
// for tests. The persistent data folder (downloads, saved files) defaults to
// $XDG_DATA_HOME/<company>/<product> (or ~/.local/share/...); the streaming-assets folder
// (shipped read-only files) defaults to "streaming" next to the executable. A program or
// a test can point either anywhere. Main thread only.
#include <string>

#include <corvane/platform/CallbackList.h>

namespace Engine {

class Application {
public:
    [[nodiscard]] static std::string persistentFolder();
    [[nodiscard]] static std::string streamingFolder();
    /// Folder of the executable (where shipped files lie next to it).
    [[nodiscard]] static std::string dataPath();
    /// Folder for secrets (the JSON store's key table), readable by the user only and never
    /// inside the persistent data folder. Defaults to $XDG_CONFIG_HOME/<company>/<product> (or
    /// ~/.config/...).
    [[nodiscard]] static std::string privateFolder();
    static void SetPrivateFolder(std::string path);
    static void SetPersistentFolder(std::string path);
    static void SetStreamingFolder(std::string path);
    [[nodiscard]] static const std::string& productName();
    [[nodiscard]] static const std::string& companyName();
    static void SetProductName(std::string name);

    /// True until quitting starts. There is no editing mode here: the program is always playing.
    [[nodiscard]] static bool isPlaying();
    [[nodiscard]] static bool isQuitting() { return quitStarted; }
    /// Whether the frame loop keeps running while the application is in the background.
    static void SetRunInBackground(bool value) { runInBackground = value; }
    [[nodiscard]] static bool GetRunInBackground() { return runInBackground; }

    /// Asks to quit. Inside a frame the quit happens when the frame ends; outside a frame at once:
    /// every behaviour gets OnAppQuit (execution order), then every scene is unloaded
    /// (OnDisable, OnDestroy) and freed, then the worker threads are joined (what they post
    /// waits in the main-thread queue and never runs). Runs once; later calls do nothing until
    /// Reset.
    static void Quit();
    /// Before OnAppQuit runs (from Quit).
    static CallbackList<>& quitting();
    /// After the quit has run completely (scenes unloaded, workers joined); emptied once it ran.
    /// Owners of what the quit still uses (the framework's service managers) release it here.
    static CallbackList<>& quitFinished();
    /// True once the quit has run completely.
    [[nodiscard]] static bool hasQuit() { return quitFinishedFlag; }

    /// Returns the whole platform to its start state: scenes, frame-loop systems, clocks (manual
    /// or real as chosen), coroutines, main-thread queue, resources and the quit flag. Paths stay.
    static void Reset();

private:
    friend class FrameLoop;
    static void PerformQuit();
    static bool QuitRequested();

    static inline bool quitStarted = false;
    static inline bool quitRequested = false;
    static inline bool quitFinishedFlag = false;
    static inline bool runInBackground = false;
};

namespace detail {

/// The platform modules with process-wide state, in the order their state is destroyed at exit:
/// the workers are joined first (a job still running may post to the main thread and log), then
/// routines, frame loop, scenes and objects are freed, and the main-thread queue, clocks,
/// reflection and the log go last.
enum class ProcessSlot : unsigned {
    Workers,
    Routines,
    FrameLoop,
    Scenes,
    Objects,
    DataObjects,
    Resources,
    Application,
    MainThread,
    Clocks,
    Reflection,
    Log,
    Count
};

/// The state in `slot`, created by `create` on first use (safe from any thread; a state may use
/// another while it is built). The order of first uses decides only when each state is built,
/// never when it dies: at exit every state is destroyed by its `destroy`, in ProcessSlot order. A state first asked for
/// after that teardown (a late log line from another static's destructor) is created again and kept to the end of the
/// process.
void* AcquireProcessState(ProcessSlot slot, void* (*create)(), void (*destroy)(void*));

template <class T>
T& ProcessState(ProcessSlot slot) {
    return *static_cast<T*>(AcquireProcessState(
        slot, []() -> void* { return std::make_unique<T>().release(); },
        [](void* state) { std::unique_ptr<T> owned(static_cast<T*>(state)); }));
}

}  // namespace detail

}  // namespace Engine
