/*
 * Drives one whole arena match in this process: it starts a dedicated server or a host, owns the
 * Arena and the bot clients, steps them each frame, then checks the outcome. The state goes from
 * "waiting" through Begin to "running" or "failed", and from "running" to "stopped" or "finished".
 * While running, Update takes the early client step, the rules and the bots' moves, and LateStep
 * has to follow in the same frame with the late client step. Reasons for failure collect in
 * problems, and Stop is the one teardown that these endings share.
 */
#include "Game/ArenaGame.h"

#include <algorithm>
#include <cstdio>

#include "Apps/Client/HotUpdate/GameTypes.h"
#include <corvane/framework/CoreKit/DataManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/UIManager.h>
#include "Game/Arena.h"
#include "Game/ArenaBot.h"
#include "Game/ArenaItem.h"
#include "Game/ArenaPlayer.h"
#include "Game/ArenaView.h"
#include "Game/MatchState.h"
#include "Game/PlayerListPanel.h"
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/NetworkPrefab.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Audio/AudioDevice.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include <corvane/udp/Server.h>

ENGINE_TYPE("HotUpdate", Game::ArenaGame, Corvane::Entity);

namespace Game {

/// One bot: a network context of its own over its own transport on its own scene object, its
/// client manager, and its brain.
struct ArenaBotClient {
    // A handle rather than a pointer, since the destructor has to ask whether the transport still
    // exists.
    Engine::Handle<Corvane::Net::NetworkTransport> udp;
    std::unique_ptr<Corvane::Net::NetContext> context;
    Engine::Handle<Corvane::Net::ClientManager> manager;
    ArenaBot brain;

    // The transport is added while its object is inactive, and the object is active again before
    // the context takes the transport. Address and port have to be in place before StartClient,
    // which connects with them. The address is loopback because the server runs in this same
    // process.
    ArenaBotClient(int index, std::int32_t tickRate, std::uint16_t serverPort)
        : brain("hello from bot " + std::to_string(index)) {
        auto* object = Engine::SceneObject::Create("ArenaBot" + std::to_string(index));
        object->SetActive(false);
        udp = object->AddComponent<Corvane::Net::NetworkTransport>();
        object->SetActive(true);
        context = std::make_unique<Corvane::Net::NetContext>(udp.get(), tickRate);
        manager = &context->AddClient();
        udp->address = "127.0.0.1";
        udp->port = serverPort;
        manager->StartClient(std::nullopt);
    }
    ~ArenaBotClient() {
        // The context works over the transport, so it goes first and the scene object carrying the
        // transport after it.
        context.reset();  // stops the client and destroys its manager
        if (auto* transport = udp.get()) Engine::Object::Destroy(transport->sceneObject());
    }
};

namespace {

// The item kinds from the table; an item is worth a tenth of its price, at least 1.
std::vector<ItemKind> KindsFromTable() {
    // Integer division drops the rest: a price of 95 gives 9 points, and a price of 7 gives 0,
    // which is raised to 1. Without a data manager or table the list is empty, and Begin turns
    // that into a failure.
    std::vector<ItemKind> kinds;
    auto* data = Corvane::GlobalManager::Data();
    if (!data) return kinds;
    if (auto rows = data->GetTable<ItemData>())
        for (const ItemData* row : *rows)
            if (row) kinds.push_back({row->id, row->name, std::max(1, row->price / 10)});
    return kinds;
}

// A running total, not a rate: Status and Finish subtract an earlier reading and divide by the
// time between.
std::uint64_t ServerBytes(const Corvane::Net::Transport* transport) {
    if (!transport) return 0;
    const auto& traffic = transport->serverTraffic();
    return traffic.bytesIn + traffic.bytesOut;
}

}  // namespace

// Constructor and destructor are defined here because ArenaBotClient is a complete type only in
// this file, and destroying the owned clients needs it complete.
ArenaGame::ArenaGame() = default;
ArenaGame::~ArenaGame() = default;

// The game manager lives for the whole run, like the network manager the boot made with it.
void ArenaGame::OnCreate() {
    Corvane::Entity::OnCreate();
    sceneObject()->SurviveSceneChanges();
}

void ArenaGame::Update() {
    const double now = Engine::Time::unscaledTime();
    if (state == "waiting") {
        if (!play) return;
        // Begin can fail halfway, with the server or the log listener already up, so Stop has to
        // undo what was started. "failed" is final: neither check in this method matches it again.
        if (!Begin()) {
            state = "failed";
            Stop();
            std::printf("arena: the match could not start:");
            for (const auto& problem : problems) std::printf(" %s;", problem.c_str());
            std::printf("\n");
            return;
        }
        state = "running";
        // Makes the bots' first time step zero, as the match goes straight on to its first frame
        // below.
        lastFrame = now;
    }
    if (state != "running") return;
    // Ends the match early without Finish, so no winner, rates or checks are recorded.
    if (stop) {
        Stop();
        state = "stopped";
        std::printf("arena: the match was stopped; every player was told goodbye\n");
        std::fflush(stdout);
        return;
    }
    // The bots' clients step before the rules and the brains, so both work on this frame's state;
    // what the brains then move is left for AfterUpdate in LateStep.
    for (auto& client : clients) client->manager->EarlyUpdate();
    arena->Update(now);
    for (auto& client : clients) client->brain.Update(*client->manager, now, static_cast<float>(now - lastFrame));
    // Only a host has a local bot, and it plays through the network manager's own client instead
    // of one from the list.
    if (auto* host = Corvane::Net::NetworkManager::Client(); local && host)
        local->Update(*host, now, static_cast<float>(now - lastFrame));
    lastFrame = now;
    if (statusLine && now >= nextStatus) Status(now);
    // A second after the end, so that the last calls and states have arrived everywhere.
    if (arena->over() && overAt < 0) overAt = now;
    // The state stays "running" during this second, so the clients keep being stepped: a match
    // over at 60.0 finishes in the first frame at 61.0 or later.
    if (overAt >= 0 && now - overAt >= 1.0) Finish();
}

// Belongs after Update in the frame; skipping it would leave the bots' clients without their late
// step.
void ArenaGame::LateStep() {
    if (state != "running") return;
    for (auto& client : clients) client->manager->AfterUpdate();
}

void ArenaGame::OnDestroy() {
    Corvane::Entity::OnDestroy();
    // Often a second call, after Finish or a stopped match; Stop finds nothing left to do then.
    Stop();
}

// Each return of false comes with a reason in problems, and the caller cleans up with Stop. The
// order matters: templates and settings before the server starts, the server before the arena, and
// the arena before the bots connect.
bool ArenaGame::Begin() {
    // The boot instantiated the template "Prefabs/NetworkManager" (a tree of named objects); the
    // runtime completes it with its components, configured for this match.
    auto configure = [this](Corvane::Net::NetworkManager&, Corvane::Net::NetworkTransport& udp) {
        udp.bindAddress = bind;
        udp.port = static_cast<std::uint16_t>(port);
    };
    // Uses the running network manager if there is one, else completes the tree from the boot,
    // else builds one from nothing.
    auto* network = Corvane::Net::NetworkManager::Instance();
    if (!network) {
        Engine::SceneObject* tree = Engine::SceneObject::Find("NetworkManager");
        network = tree ? Corvane::Net::NetworkPrefab::Complete(tree, configure)
                       : Corvane::Net::NetworkPrefab::Build(configure);
    }
    Corvane::Net::Transport* transport = network ? network->transport.get() : nullptr;
    if (!network || !transport) {
        problems.push_back("no network manager with a transport (Prefabs/NetworkManager)");
        return false;
    }
    const std::vector<ItemKind> kinds = KindsFromTable();
    if (kinds.empty()) {
        problems.push_back("the table ItemDataTable has no rows");
        return false;
    }
    // Installed before the server starts so that errors from its start count too. Each error
    // raises the count, but its text is kept only while problems has fewer than 8 entries. The
    // callback holds this object, so Stop must remove it before the object goes.
    logToken = Engine::Log::AddListener([this](const std::string& message, const std::string&, Engine::LogLevel level) {
        if (level != Engine::LogLevel::Error && level != Engine::LogLevel::Exception) return;
        ++errors;
        if (problems.size() < 8) problems.push_back("error: " + message);
    });
    network->player = ArenaPlayer::RegisterTemplate();
    ArenaItem::Register();
    MatchState::Register();
    // Set again because configure runs only for a manager completed or built above, not for one
    // that was already there.
    transport->bindAddress = bind;
    transport->port = static_cast<std::uint16_t>(port);
    transport->address = "127.0.0.1";
    // A radius of 0 leaves the settings as they are. A radius of 20 gives cells of 10 and a
    // hysteresis of 2.5; a radius of 1 would give cells of 0.5, which is raised to 1.
    if (network->setting && viewRadius > 0) {
        network->setting->interestManagement = true;
        network->setting->interestViewRadius = static_cast<float>(viewRadius);
        network->setting->interestCellSize = std::max(1.0f, static_cast<float>(viewRadius) / 2);
        network->setting->interestHysteresis = static_cast<float>(viewRadius) / 8;
    }
    // Read by the server at its start, the UDP layer's limit with it.
    network->connection = static_cast<std::uint32_t>(std::max(1, connections));
    if (dedicated) {
        // A dedicated server has no one to listen: its bots' pickups play on the silent device,
        // and no sound card is opened.
        Engine::AudioDevice::SetOutput(Engine::AudioDevice::Output::Silent);
        network->StartServer();
    } else {
        network->StartHost();
    }
    // An active server alone is not enough: a bound port of 0 means that nothing is listening.
    if (!network->server || !network->server->isActive || transport->boundPort() == 0) {
        problems.push_back("the server cannot listen on " + (bind.empty() ? std::string("every address") : bind) +
                           " port " + std::to_string(port));
        return false;
    }
    ArenaRules rules;
    rules.seconds = seconds;
    // The floor grows with the bots: none gives 2, raised to 3; 10 give 7; from 20 on it stays at
    // 12.
    rules.halfSize = std::clamp(2.0f + 0.5f * static_cast<float>(bots), 3.0f, 12.0f);
    arena = std::make_unique<Arena>(rules, kinds);
    startTime = Engine::Time::unscaledTime();
    if (!arena->Start(*network->server, startTime)) {
        problems.push_back("the arena cannot start");
        return false;
    }
    if (Engine::Gui::backend()) {
        auto* view = sceneObject()->AddComponent<ArenaView>();
        view->halfSize = rules.halfSize;
        for (const ItemKind& kind : kinds) view->kindNames.emplace_back(kind.id, kind.name);
    }
    if (!dedicated) local = std::make_unique<ArenaBot>("hello from the host");
    // Made last, when the server is listening, and pointed at the port it really bound rather than
    // the configured one.
    for (int i = 0; i < bots; ++i)
        clients.push_back(std::make_unique<ArenaBotClient>(i, network->tickRate, transport->boundPort()));
    std::printf("arena: %s on %s port %u, %d bot(s), %d s, %zu item kinds from ItemDataTable, at most %u clients\n",
                dedicated ? "dedicated server" : "host with the local player",
                bind.empty() ? "every address" : bind.c_str(), transport->boundPort(), bots, seconds, kinds.size(),
                network->connection);
    std::fflush(stdout);
    // The arena is new, so its calls start at zero, while the transport may already have carried
    // bytes that must not count for the match.
    callsAtStart = callsAtStatus = 0;
    bytesAtStart = bytesAtStatus = ServerBytes(transport);
    lastStatusTime = startTime;
    nextStatus = startTime + 1.0;
    return true;
}

void ArenaGame::Status(double now) {
    auto* network = Corvane::Net::NetworkManager::Instance();
    const Corvane::Net::Transport* transport = network ? network->transport.get() : nullptr;
    if (!network || !network->server || !transport) return;
    // At least a millisecond, because Finish can call this right after Update did and the rates
    // divide by the span. 60 more calls over 2 s show as 30 rpc/s.
    const double span = std::max(1e-3, now - lastStatusTime);
    // The server's calls, the same whoever plays: external bots run theirs in their own process.
    const std::uint64_t calls = arena ? arena->figures().serverCalls : 0, bytes = ServerBytes(transport);
    // Counted afresh each time; Finish relies on this number being current for its checks.
    players = 0;
    for (const auto& [id, object] : network->server->spawns)
        if (object && object->sceneObject() && object->sceneObject()->GetComponent<ArenaPlayer>()) ++players;
    objects = static_cast<std::int32_t>(network->server->spawns.size());
    roundTripMs = transport->ServerMeanRoundTripMs();
    const MatchState* match = arena ? arena->state() : nullptr;
    std::printf(
        "arena: %3d s left | players %d | objects %d | rpc/s %.0f | rtt %.0f ms | %.1f KB/s | leader %s | errors %d\n",
        match ? match->secondsLeft : 0, players, objects, static_cast<double>(calls - callsAtStatus) / span,
        roundTripMs, static_cast<double>(bytes - bytesAtStatus) / span / 1024.0,
        match && !match->leader.empty() ? match->leader.c_str() : "-", errors);
    std::fflush(stdout);
    callsAtStatus = calls;
    bytesAtStatus = bytes;
    lastStatusTime = now;
    // Counted from now, not from the planned time, so a slow frame delays the next line instead of
    // causing several in a row.
    nextStatus = now + 1.0;
}

// Reads all its results before Stop, which destroys the bot clients and hides the panel. The arena
// outlives Stop, so its pickups can still be printed at the end.
void ArenaGame::Finish() {
    const double now = Engine::Time::unscaledTime();
    const double span = std::max(1e-3, now - startTime);
    auto* network = Corvane::Net::NetworkManager::Instance();
    const Corvane::Net::Transport* transport = network ? network->transport.get() : nullptr;
    // What the players' panel shows: the arena keeps it up to date through the UI manager.
    auto* ui = Corvane::GlobalManager::UI();
    const PlayerListPanel* panel = ui && ui->IsActive<PlayerListPanel>() ? ui->Get<PlayerListPanel>() : nullptr;
    listed = panel ? static_cast<std::int32_t>(panel->Shown().size()) : 0;
    // Runs even when the status line is off, since the player count it refreshes is checked below.
    Status(now);
    // The mean over the whole match, including the second waited after its end.
    rpcsPerSecond = static_cast<double>(arena->figures().serverCalls - callsAtStart) / span;
    bytesPerSecond = static_cast<double>(ServerBytes(transport) - bytesAtStart) / span;
    winner = arena->winner();
    winnerScore = arena->winnerScore();
    standings = arena->StandingsText();

    // Every bot client must know every player and have heard every bot's hello; under interest
    // management it knows the players near it, and at least itself and its own hello.
    const int expectedPlayers = bots + (dedicated ? 0 : 1);
    const bool interest = viewRadius > 0;
    chatDelivered = true;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        int seen = 0;
        std::vector<std::string> heard;
        for (const auto& [id, object] : clients[i]->manager->spawns)
            if (auto* player =
                    object && object->sceneObject() ? object->sceneObject()->GetComponent<ArenaPlayer>() : nullptr) {
                ++seen;
                heard.insert(heard.end(), player->chatHeard.begin(), player->chatHeard.end());
            }
        // With 4 bots and a host, each bot has to see 5 players, on a dedicated server 4, and
        // under interest management just one.
        if (seen < (interest ? 1 : expectedPlayers))
            problems.push_back("bot " + std::to_string(i) + " knows " + std::to_string(seen) + " of " +
                               std::to_string(expectedPlayers) + " players");
        // Without interest management, each of 3 bots must have heard bots 0, 1 and 2 and the host
        // if there is one; with it, bot 1 only needs its own hello.
        std::vector<std::string> hellos;
        for (int j = 0; j < bots; ++j)
            if (!interest || static_cast<std::size_t>(j) == i) hellos.push_back("hello from bot " + std::to_string(j));
        if (local && !interest) hellos.push_back("hello from the host");
        for (const std::string& hello : hellos) {
            if (std::none_of(heard.begin(), heard.end(),
                             [&](const std::string& line) { return line.find(hello) != std::string::npos; })) {
                chatDelivered = false;
                problems.push_back("bot " + std::to_string(i) + " did not hear \"" + hello + "\"");
                // One missing hello is enough, so a deaf bot adds a single entry instead of one
                // for each speaker.
                break;
            }
        }
        if (clients[i]->brain.walked() <= 0.0f) problems.push_back("bot " + std::to_string(i) + " never moved");
    }
    // Clients from elsewhere (corvane-bots --arena) may have joined too.
    if (players < expectedPlayers)
        problems.push_back("the server has " + std::to_string(players) + " of " + std::to_string(expectedPlayers) +
                           " players");
    if (winner.empty()) problems.push_back("the match ended without a winner");
    if (!panel) problems.push_back("the players' panel is not shown through the UI manager");
    // The list holds a limited number of visible rows, so with more players than that, a full set
    // of rows is enough.
    if (listed < std::min(players, PlayerListPanel::VisibleRows))
        problems.push_back("the players' scroll list shows " + std::to_string(listed) + " of " +
                           std::to_string(players) + " players");
    Stop();
    // Decided after Stop, which removes the log listener as its last step, so errors logged during
    // the shutdown still count.
    clean = errors == 0 && problems.empty();
    state = "finished";
    std::printf("arena: the match is over: winner %s with %d points, %llu pickups\n",
                winner.empty() ? "-" : winner.c_str(), winnerScore,
                static_cast<unsigned long long>(arena->figures().pickups));
    std::fflush(stdout);
}

void ArenaGame::Stop() {
    // The bots leave while the server is still up to hear them, so this has to come before the
    // server stops.
    clients.clear();  // each says goodbye
    local.reset();
    if (auto* ui = Corvane::GlobalManager::UI()) ui->Hide<PlayerListPanel>();
    if (auto* network = Corvane::Net::NetworkManager::Instance()) {
        // Covers both a server that never came up and a repeated call. The stop has to match the
        // start chosen in Begin, dedicated or host.
        if (network->server && network->server->isActive) {
            if (dedicated) {
                network->StopServer();
            } else {
                network->StopHost();
            }
        }
    }
    // Zero stands for no listener, so a second call does not remove it twice.
    if (logToken) {
        Engine::Log::RemoveListener(logToken);
        logToken = 0;
    }
}

}  // namespace Game
