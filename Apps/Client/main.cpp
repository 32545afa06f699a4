// corvane-client: the client's boot, headless. Against an HTTPS asset server it runs the
// resource update with a live progress bar, loads the game code from its bundle, the data
// tables and the two manager templates, and enters "LoginScene".
//   corvane-client --assets https://127.0.0.1:8000 [--ca FILE] [--data DIR] [--timeout S]
// The boot scene comes from the bundle "scenes" shipped in the streaming folder (--streaming DIR;
// default: the installed share/corvane/StreamingAssets, or in the build tree "StreamingAssets"
// next to the program). Exit codes:
//   0 LoginScene entered after a complete update
//   2 bad arguments
//   3 LoginScene entered, but the update failed (the boot went on with the bundles it had)
//   4 the update ended with an error (a malformed or duplicate asset-info file, a failed write)
//   5 the game code, the data tables or a manager template could not be loaded
//   6 LoginScene was not entered (its load failed, or the time-out passed)
//   7 no shipped boot scene
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Apps/Client/BootView.h"
#include "Apps/CommandLine.h"
#include "Apps/InstalledData.h"
#include "BootDriver.h"
#include "Apps/UdpTool/Console.h"
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/platform/Application.h>
#ifdef CORVANE_CLIENT_WINDOW
#include <corvane/debugger/Window/DebuggerWindow.h>
#include <corvane/platform/Gui/Png.h>
#include <corvane/platform/IO/File.h>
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"corvane-client: boots the client against an HTTPS asset server"};
    std::string assets;
    std::string ca;
    std::string data;
    std::string streaming;
    double timeout = 300.0;
    app.add_option("--assets", assets, "base URL of the asset server (https://host:port[/path])")->required();
    app.add_option("--ca", ca, "CA certificate (PEM) that signed the server's certificate")
        ->check(Corvane::Apps::CommandLine::ExistingFile());
    app.add_option("--data", data, "persistent data folder (downloads, asset info)");
    app.add_option("--streaming", streaming,
                   "streaming-assets folder (shipped bundles; default: the installed one, or StreamingAssets beside the "
                   "program)")
        ->check(Corvane::Apps::CommandLine::ExistingFolder());
    app.add_option("--timeout", timeout, "seconds before giving up")
        ->check(Corvane::Apps::CommandLine::Above(0, "a number of seconds"));
    bool windowed = false;
    double linger = 0.0;
    app.add_flag("--window", windowed, "open a window with the in-game debugger over the boot");
    app.add_option("--linger", linger, "with --window: seconds the window stays open after the boot (0: until closed)")
        ->check(Corvane::Apps::CommandLine::AtLeast(0, "a number of seconds"));
    std::string capture;
    app.add_option("--capture", capture, "with --window: write the window to this PNG once LoginScene is entered")
        ->needs("--window");
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    if (assets.rfind("https://", 0) != 0) {
        std::fprintf(stderr, "corvane-client: --assets must be an https:// URL (got %s)\n", assets.c_str());
        return Usage;
    }

    Client::BootDriver driver({.program = "corvane-client",
                               .assets = assets,
                               .ca = ca,
                               .timeoutSeconds = timeout,
                               .updateFailedLine = "update: failed, booting with the bundles present"});
    if (streaming.empty()) streaming = Corvane::Apps::InstalledData("StreamingAssets");
    if (!driver.UseFolders(data, streaming)) return Usage;
    if (!driver.Start()) return NoBootScene;
    auto& bar = driver.bar();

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
    std::unique_ptr<Client::BootView> view;
    if (window) view = std::make_unique<Client::BootView>(bar);
#else
    if (windowed) {
        std::fprintf(stderr, "corvane-client: built without the window (no GLFW/OpenGL)\n");
        return NoWindow;
    }
#endif

    std::optional<std::chrono::steady_clock::time_point> bootedAt;  // with --window: when the boot ended
#ifdef CORVANE_CLIENT_WINDOW
    std::shared_ptr<Engine::ScreenPixels> shot;
#endif
    int code = NoLogin;
    // SIGINT/SIGTERM end the frame loop and the program exits 0 after the usual shutdown.
    Corvane::UdpTool::Console::CatchStopSignals();
    for (;;) {
        if (Corvane::UdpTool::Console::StopRequested()) {
            bar.Line("corvane-client: stopped by a signal");
            code = Success;
            break;
        }
        const auto state = driver.Step();
#ifdef CORVANE_CLIENT_WINDOW
        if (bootedAt && window && !capture.empty()) {
            // A picture of the window after the boot, once a frame has drawn it.
            if (!shot) {
                shot = window->window().RequestCapture();
            } else if (shot->done) {
                std::string error = shot->error;
                auto png =
                    shot->ok ? Engine::Png::Encode({shot->width, shot->height, shot->rgba}, &error) : std::nullopt;
                if (png && Engine::File::WriteAtomic(capture, *png, 0644, &error)) {
                    std::printf("captured %dx%d to %s\n", shot->width, shot->height, capture.c_str());
                } else {
                    std::fprintf(stderr, "corvane-client: the capture failed: %s\n", error.c_str());
                }
                capture.clear();
            }
        }
#endif
        if (bootedAt) {
            // The boot is over; the window stays until it is closed (which quits) or --linger ends.
            if (Engine::Application::isQuitting() ||
                (linger > 0 && std::chrono::steady_clock::now() - *bootedAt > std::chrono::duration<double>(linger)))
                break;
            driver.WaitFrame();
            continue;
        }
        using State = Client::BootDriver::State;
        if (state == State::LoggedIn) {
            code = driver.updated().value_or(false) ? Success : UpdateFailed;
            if (!windowed) break;
            bootedAt = std::chrono::steady_clock::now();
            continue;
        }
        if (state == State::BootSceneFailed) {
            code = NoBootScene;
            break;
        }
        if (state == State::LoadFailed) {
            code = LoadFailed;
            break;
        }
        if (state == State::SceneFailed) break;  // the scene load failed (logged)
        if (state == State::UpdateError) {
            code = UpdateError;
            break;
        }
        if (state == State::TimedOut) {
            bar.Line("corvane-client: time-out");
            break;
        }
        driver.WaitFrame();
    }
    bar.Finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - driver.started()).count();
    std::printf("corvane-client: exit %d after %.2f s\n", code, seconds);
    Corvane::FrameworkBoot::Shutdown();
    return code;
}
