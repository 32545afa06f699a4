#pragma once
// Application: process-wide state of the engine: the data folders, quitting, and a full reset
// for tests. The persistent data folder (downloads, saved files) defaults to
// $XDG_DATA_HOME/<company>/<product> (or ~/.local/share/...); the streaming-assets folder
// (shipped read-only files) defaults to "streaming" next to the executable. A program or
// a test can point either anywhere. Main thread only.
#include <string>

#include "Platform/CallbackList.h"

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
    /// (OnDisable, OnDestroy) and freed. Runs once; later calls do nothing until Reset.
    static void Quit();
    /// Before OnAppQuit runs (from Quit).
    static CallbackList<>& quitting();

    /// Returns the whole platform to its start state: scenes, frame-loop systems, clocks (manual
    /// or real as chosen), coroutines, main-thread queue, resources and the quit flag. Paths stay.
    static void Reset();

private:
    friend class FrameLoop;
    static void PerformQuit();
    static bool QuitRequested();

    static inline bool quitStarted = false;
    static inline bool quitRequested = false;
    static inline bool runInBackground = false;
};

}  // namespace Engine
