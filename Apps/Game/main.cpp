// corvane-game: the main job. Boots the client against an HTTPS asset server through the whole
// sequence (resource update with a progress bar, the game library "HotUpdate/HotUpdate.dll" from
// its verified bundle, the data tables, the two manager templates, "LoginScene"), then tells the
// game's manager (the arena's ArenaGame, reached through the reflection registry, as the boot
// reaches every game type) to host a match with bot players over real UDP on loopback, and waits
// for it to end. Exit code 0 only when the boot completed and the match ran clean.
//   corvane-game --assets https://127.0.0.1:PORT [--ca FILE] [--data DIR] [--bots N] [--seconds S]
//                [--dedicated [--bind ADDR] [--agones]] [--port P] [--connections N] [--figures]
//                [--timeout S] [--window [--capture PNG]] [--interest RADIUS]
// --window opens a real window: the arena from above with the debugger on top.
// --agones (with --dedicated): ready once the match listens, health while the frame loop runs, the
// player count label and shutdown at the end, through the SDK sidecar on localhost.
// SIGINT/SIGTERM end the match: every player is told goodbye, then the program exits 0.
// Exit codes: 0 clean match (or stopped by a signal), 1 the match did not run clean, 2 bad
// arguments, 3 the boot failed.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Apps/Client/BootDriver.h"
#include "Apps/CommandLine.h"
#include "Apps/Server/AgonesSdk.h"
#include "Apps/Server/FiguresLine.h"
#include "Apps/UdpTool/Console.h"
#include <corvane/debugger/Window/DebuggerWindow.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/session/Transport.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Gui/Png.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/Yield.h>
#include <corvane/udp/DisconnectReason.h>

namespace {

enum ExitCode { Clean = 0, NotClean = 1, Usage = 2, BootFailed = 3 };

// The match server's own figures for --figures: the work of each frame that ran a send tick, and
// once a second a line (Apps/Server/FiguresLine.h).
class ServerFigures {
public:
    [[nodiscard]] double SendTime() const {
        const auto* server = Corvane::Net::NetworkManager::Server();
        return server ? server->sendTime : 0;
    }
    void Frame(double sendBefore, double ms) {
        auto* server = Corvane::Net::NetworkManager::Server();
        if (!server || !server->isActive) return;
        if (!watching) {
            watching = true;
            server->OnDisconnect.Add(Engine::Delegate<Corvane::Net::NetworkClient*>(
                [this](Corvane::Net::NetworkClient*) { ++figures.disconnects; }));
            next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        if (server->sendTime != sendBefore) {
            ++figures.ticks;
            figures.tickMs.push_back(ms);
        }
        if (std::chrono::steady_clock::now() < next) return;
        next += std::chrono::seconds(1);
        figures.clients = server->connections();
        figures.ready = 0;
        for (const auto& [id, client] : server->clients) figures.ready += client->isReady ? 1 : 0;
        if (const Corvane::Net::Transport* transport = Corvane::Net::NetworkManager::Transport()) {
            figures.bytesOut = transport->serverTraffic().bytesOut;
            figures.bytesIn = transport->serverTraffic().bytesIn;
        }
        std::printf("%s\n", Corvane::Apps::FormatFigures(figures).c_str());
        std::fflush(stdout);
        figures.tickMs.clear();
    }

private:
    Corvane::Apps::Figures figures;
    bool watching = false;
    std::chrono::steady_clock::time_point next;
};

// The game's manager component, by its reflected name: the host does not link the game's code.
Engine::ObjectRef FindGameManager() {
    for (auto* entity : Engine::SceneGraph::FindAllOfType<Corvane::Entity>(true)) {
        Engine::ObjectRef ref = Engine::Ref(*entity);
        if (ref && ref.type->FullName() == "Game.ArenaGame") return ref;
    }
    return {};
}

// Writes the window to `path` as PNG a few seconds into the match; *result 0 once written.
Engine::Task<void> Capture(Engine::WindowGui* window, std::string path, int* result) {
    co_await Engine::WaitRealSeconds{3.0f};
    auto pixels = window->RequestCapture();
    Engine::WaitUntil done{[pixels] { return pixels->done; }};  // named: see the debugger demo
    co_await done;
    std::string error = pixels->error;
    auto png = pixels->ok ? Engine::Png::Encode({pixels->width, pixels->height, pixels->rgba}, &error) : std::nullopt;
    if (png && Engine::File::WriteAtomic(path, *png, 0644, &error)) {
        std::printf("captured %dx%d to %s\n", pixels->width, pixels->height, path.c_str());
        *result = 0;
    } else {
        std::fprintf(stderr, "corvane-game: capture failed: %s\n", error.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"corvane-game: boots the client, then hosts an arena match with bot players"};
    std::string assets, ca, data, streaming;
    int bots = 4, seconds = 20, port = 0;
    bool dedicated = false;
    double timeout = 300.0;
    app.add_option("--assets", assets, "base URL of the asset server (https://host:port[/path])")->required();
    app.add_option("--ca", ca, "CA certificate (PEM) that signed the server's certificate")
        ->check(Corvane::Apps::CommandLine::ExistingFile());
    app.add_option("--data", data, "persistent data folder (downloads, asset info)");
    app.add_option("--streaming", streaming, "streaming-assets folder (shipped bundles)")
        ->check(Corvane::Apps::CommandLine::ExistingFolder());
    app.add_option("--bots", bots, "bot players")
        ->default_val(4)
        ->check(Corvane::Apps::CommandLine::Between(0, 500, "a number of bots"));
    app.add_option("--seconds", seconds, "match length")
        ->default_val(20)
        ->check(Corvane::Apps::CommandLine::Between(1, 86400, "a whole number of seconds"));
    auto* dedicatedFlag = app.add_flag("--dedicated", dedicated, "server only, no local player");
    std::string bind = "127.0.0.1";
    app.add_option("--bind", bind, "with --dedicated: address to listen on (\"\": every address, IPv4 and IPv6)")
        ->default_val("127.0.0.1")
        ->needs(dedicatedFlag);
    bool agonesMode = false;
    Corvane::Apps::AgonesSettings agonesSettings;
    app.add_flag("--agones", agonesMode,
                 "run under Agones: ready, health, player label and shutdown through the SDK sidecar on localhost "
                 "(port AGONES_SDK_HTTP_PORT, default 9358)")
        ->needs(dedicatedFlag);
    app.add_option("--agones-health-seconds", agonesSettings.healthIntervalSeconds, "between health pings")
        ->default_val(2.0)
        ->check(Corvane::Apps::CommandLine::Between(0.05, 60, "a number of seconds"));
    app.add_option("--port", port, "UDP port of the match (0: a free one)")
        ->default_val(0)
        ->check(Corvane::Apps::CommandLine::Port());
    app.add_option("--timeout", timeout, "seconds before the boot gives up")
        ->check(Corvane::Apps::CommandLine::Above(0, "a number of seconds"));
    double viewRadius = 0;
    app.add_option("--interest", viewRadius,
                   "interest management: each player sees what is within this radius of it, the match state "
                   "always (0: everyone sees everything)")
        ->default_val(0)
        ->check(Corvane::Apps::CommandLine::Between(0, 1e6, "a radius"));
    int connections = 100;
    app.add_option("--connections", connections,
                   "most clients the server holds at once (its own bots and a host's local player included); one "
                   "more is told the server is full")
        ->default_val(100)
        ->check(Corvane::Apps::CommandLine::Between(1, 100000, "a number of clients"));
    bool figures = false;
    app.add_flag("--figures", figures,
                 "print a line \"figures ...\" every second while the match runs: the server's totals and every "
                 "send tick's time, for programs");
    bool windowed = false;
    std::string capture;
    auto* windowFlag =
        app.add_flag("--window", windowed, "open a window: the arena from above, with the debugger on top");
    app.add_option("--capture", capture, "with --window: write the window to this PNG 3 s into the match")
        ->needs(windowFlag);
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    if (assets.rfind("https://", 0) != 0) {
        std::fprintf(stderr, "corvane-game: --assets must be an https:// URL (got %s)\n", assets.c_str());
        return Usage;
    }

    std::unique_ptr<Corvane::Apps::AgonesSdk> agones;
    if (agonesMode) {
        std::string error;
        const auto sdkPort = Corvane::Apps::AgonesSettings::PortFromEnvironment(error);
        if (!sdkPort) {
            std::fprintf(stderr, "corvane-game: %s\n", error.c_str());
            return Usage;
        }
        agonesSettings.port = *sdkPort;
    }
    Corvane::UdpTool::Console::CatchStopSignals();

    std::unique_ptr<Corvane::DebuggerWindow> window;
    if (windowed) {
        Engine::WindowGui::Settings settings;
        settings.title = "Corvane arena";
        std::string error;
        window = Corvane::DebuggerWindow::Open(settings, &error);
        if (!window) {
            std::fprintf(stderr, "corvane-game: cannot open a window: %s\n", error.c_str());
            return Usage;
        }
    }
    int captured = capture.empty() ? 0 : 1;
    // Sessions that end as a match ends (goodbyes, the bots and the server stopping) are counted
    // for the summary; the other ends stay warnings.
    std::map<std::string, int> sessionEnds;
    // Every in-process bot has its own copy of the match's network singleton, which gives way to
    // the server's with the runtime's warning: expected here, so counted, not printed.
    int singletonCopies = 0;
    auto takeWarning = [&sessionEnds, &singletonCopies](const std::string& line) {
        if (line == "Game.MatchState单例重复！") {
            ++singletonCopies;
            return true;
        }
        const auto end = Corvane::Udp::ParseSessionEnd(line);
        if (!end) return false;
        ++sessionEnds[Corvane::Udp::ToString(end->reason)];
        return end->IsOrdinary();
    };
    Client::BootDriver driver({.program = "corvane-game",
                               .assets = assets,
                               .ca = ca,
                               .timeoutSeconds = timeout,
                               .echoInfo = false,  // the runtime's information lines stay quiet
                               .takeWarning = takeWarning});
    if (!driver.UseFolders(data, streaming)) return Usage;
    Corvane::Net::NetworkGenerator::RuntimeInitializeOnLoad();  // the codecs of every message and value
    if (agonesMode) agones = std::make_unique<Corvane::Apps::AgonesSdk>(agonesSettings);
    // Under the orchestrator every way out ends with shutdown, so that the fleet replaces this
    // server instead of waiting for its health to lapse.
    const auto shutdownAgones = [&agones] {
        if (!agones) return;
        if (agones->Shutdown(5.0)) {
            std::printf("agones: shutdown accepted\n");
        } else {
            std::printf("agones: the SDK sidecar did not accept the shutdown within 5 s\n");
        }
        std::fflush(stdout);
        agones.reset();
    };
    if (!driver.Start()) {
        shutdownAgones();
        return BootFailed;
    }
    auto& bar = driver.bar();

    int code = BootFailed;
    bool playing = false;
    bool stopAsked = false;
    bool readySent = false;
    Engine::ObjectRef game;
    ServerFigures serverFigures;
    for (;;) {
        const auto stepStart = std::chrono::steady_clock::now();
        const double sendBefore = serverFigures.SendTime();
        const auto boot = driver.Step();
        if (figures && playing)
            serverFigures.Frame(
                sendBefore,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stepStart).count());
        if (Corvane::UdpTool::Console::StopRequested() && !stopAsked) {
            stopAsked = true;
            if (!playing) {
                bar.Line("corvane-game: stopped before the match began");
                code = Clean;
                break;
            }
            // The arena ends the match on its next frame, telling every player goodbye.
            Engine::Reflection::FromJson(game, {{"stop", true}});
        }
        if (Engine::Application::isQuitting() || Engine::Application::hasQuit()) {
            bar.Line("corvane-game: the window was closed");
            code = NotClean;
            break;
        }
        if (!playing) {
            using State = Client::BootDriver::State;
            if (boot == State::LoggedIn) {
                if (!driver.updated().value_or(false) || driver.errorBeforeLogin()) break;
                game = FindGameManager();
                if (!game) {
                    std::fprintf(stderr,
                                 "corvane-game: the game library has no Game.ArenaGame on Prefabs/GameManager\n");
                    break;
                }
                Engine::Reflection::FromJson(game, {{"play", true},
                                                    {"bots", bots},
                                                    {"seconds", seconds},
                                                    {"dedicated", dedicated},
                                                    {"port", port},
                                                    {"viewRadius", viewRadius},
                                                    {"connections", connections},
                                                    {"bind", dedicated ? bind : std::string("127.0.0.1")}});
                playing = true;
                if (window && !capture.empty()) (void)Capture(&window->window(), capture, &captured);
            } else if (boot != State::Booting) {
                const auto& failure = driver.failure();
                bar.Line(failure ? "boot: " + *failure : std::string("boot: failed or timed out"));
                break;
            }
        } else {
            if (!FindGameManager()) {
                std::fprintf(stderr, "corvane-game: the game manager went away\n");
                code = NotClean;
                break;
            }
            const nlohmann::json state = Engine::Reflection::ToJson(game);
            const std::string now = state.value("state", "");
            if (agones && now == "running") {
                if (!readySent) {
                    agones->Ready();  // the match listens
                    readySent = true;
                    std::printf("agones: ready\n");
                    std::fflush(stdout);
                }
                agones->Alive(static_cast<std::size_t>(std::max(0, state.value("players", 0))));
            }
            if (now == "stopped") {
                std::printf("corvane-game: stopped: players %d, errors %d\n", state.value("players", 0),
                            state.value("errors", 0));
                code = Clean;
                break;
            }
            if (now == "finished" || now == "failed") {
                std::printf("summary: players %d, objects %d, %.1f RPCs/s, round trip %.1f ms, %.1f KB/s, errors %d\n",
                            state.value("players", 0), state.value("objects", 0), state.value("rpcsPerSecond", 0.0),
                            state.value("roundTripMs", 0.0), state.value("bytesPerSecond", 0.0) / 1024.0,
                            state.value("errors", 0));
                std::printf("  winner %s (%d points), chat delivered to every bot: %s, players' scroll list: %d rows\n",
                            state.value("winner", std::string("-")).c_str(), state.value("winnerScore", 0),
                            state.value("chatDelivered", false) ? "yes" : "no", state.value("listed", 0));
                if (const std::string standings = state.value("standings", std::string()); !standings.empty())
                    std::printf("  scores: %s\n", standings.c_str());
                for (const auto& problem : state.value("problems", nlohmann::json::array()))
                    std::printf("  problem: %s\n", problem.get<std::string>().c_str());
                const bool clean = now == "finished" && state.value("clean", false) && captured == 0;
                if (captured != 0) std::printf("  problem: the window capture was not written\n");
                std::printf("%s\n", clean ? "the match ran clean" : "the match did NOT run clean");
                code = clean ? Clean : NotClean;
                break;
            }
        }
        if (agones && !readySent) agones->Alive(0);  // booting: the frame loop runs
        driver.WaitFrame();
    }
    shutdownAgones();  // after the match stopped: every player has been told goodbye
    bar.Finish();
    window.reset();
    Corvane::FrameworkBoot::Shutdown();
    if (!sessionEnds.empty()) {
        std::string ends;
        for (const auto& [reason, count] : sessionEnds) ends += " " + reason + " " + std::to_string(count);
        std::printf("  sessions ended:%s\n", ends.c_str());
    }
    if (singletonCopies > 0)
        std::printf("  in-process bots' copies of Game.MatchState that gave way to the server's: %d\n",
                    singletonCopies);
    std::printf("corvane-game: exit %d\n", code);
    return code;
}
