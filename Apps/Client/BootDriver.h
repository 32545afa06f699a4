#pragma once
// BootDriver: the client's boot as the two programs that boot (corvane-client, corvane-game) run
// it. It points the runtime at the asset server and the data folders, shows the resource update
// on its ProgressBar, follows HotUpdateEntry's boot steps, opens the boot scene from the shipped
// bundle "scenes" (closing the bundle again once the scene is open, so that the asset manager
// later loads the possibly downloaded current one) and, one 60 Hz frame at a time, watches for
// "LoginScene". What a program does with the outcome (its exit code, a window, a match) stays in
// its own main. The driver lives in main for the whole run: the log listener and the update's
// callbacks it installs refer to it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <corvane/platform/Bundle/AssetBundle.h>
#include "ProgressBar.h"

namespace Client {

class BootDriver {
public:
    struct Settings {
        std::string program;  // prefix of the program's own lines ("corvane-client")
        std::string assets;   // https:// base URL of the asset server
        std::string ca;       // CA certificate (PEM) of the server; empty: the system's
        double timeoutSeconds = 300.0;
        bool echoInfo = true;     // the runtime's information lines above the bar (else only warnings and errors)
        bool bundleSizes = true;  // feed the bar the bundles' sizes from the asset info (its transfer rate)
        std::string updateFailedLine = "update: failed";
        // A warning the program takes in itself (true: not printed), such as the ordinary end
        // of a session that its summary counts.
        std::function<bool(const std::string&)> takeWarning = {};
    };

    /// Where the boot stands after a frame. LoggedIn stays once reached; the failures end the boot.
    enum class State {
        Booting,
        LoggedIn,         // "LoginScene" is active and no scene is loading
        BootSceneFailed,  // the boot scene in the shipped bundle could not be loaded
        LoadFailed,       // the game code, the data tables or a manager template failed (failure())
        SceneFailed,      // the load of "LoginScene" failed (a warning was logged)
        UpdateError,      // an error was logged while the update was still running
        TimedOut
    };

    explicit BootDriver(Settings settings);

    /// Creates the persistent data folder (when given) and points the runtime at it and at the
    /// streaming folder; false (with a line on stderr) when the data folder cannot be created.
    bool UseFolders(const std::string& data, const std::string& streaming);
    /// Boots the framework against the asset server and opens the boot scene; false (with a line
    /// on stderr) when the shipped boot bundle is missing.
    bool Start();
    /// Runs one frame and reports where the boot stands.
    State Step();
    /// Sleeps until the next 60 Hz frame is due (catching up without a burst after a stall).
    void WaitFrame();

    [[nodiscard]] ProgressBar& bar() { return progress; }
    /// The update's outcome, once it has ended.
    [[nodiscard]] std::optional<bool> updated() const { return updateResult; }
    /// Whether an error was logged before the boot reached its step "LoginScene".
    [[nodiscard]] bool errorBeforeLogin() const { return bootError; }
    /// The text HotUpdateEntry reported the boot's failure with, if it failed.
    [[nodiscard]] const std::optional<std::string>& failure() const { return failureText; }
    [[nodiscard]] std::chrono::steady_clock::time_point started() const { return startTime; }

private:
    [[nodiscard]] bool LoginReached() const;

    Settings settings;
    ProgressBar progress;
    std::optional<bool> updateResult;
    std::optional<std::string> failureText;
    std::string lastStep;
    bool errorLogged = false;
    bool bootError = false;
    bool warnedAfterLogin = false;
    bool bootOpened = false;
    Engine::AssetBundle* boot = nullptr;
    std::optional<Engine::AsyncOperation<Engine::Scene*>> bootScene;
    State state = State::Booting;
    std::chrono::steady_clock::time_point startTime;
    std::chrono::steady_clock::time_point next;
};

}  // namespace Client
