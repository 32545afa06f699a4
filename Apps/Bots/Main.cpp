// corvane-bots: N clients in one process on one frame loop against a server, directly or
// through the lossy loopback relay (--loss/--rtt). With --discover the server is found by LAN
// discovery first (requests to the loopback broadcast address unless an address is given). Each bot connects, becomes
// ready, keeps its timeline of the server clock and pings every 2 s. Prints a status line, then the connected and ready
// counts, round-trip percentiles and the disconnects with their reasons. Exit code 0 only when every bot stayed
// connected for the whole run. --players: each bot plays a BotPlayer, circling near the origin or, with
// --world-size, walking across the world; --first numbers the bots so that several processes differ.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Apps/Bots/ArenaBots.h"
#include "Apps/Bots/BotPlayer.h"
#include "Apps/Bots/BotSwarm.h"
#include "Apps/Bots/PlayerBot.h"
#include "Apps/CommandLine.h"
#include "Apps/Server/LogTally.h"
#include "Apps/Server/Percentile.h"
#include "Apps/UdpTool/Console.h"
#include "Apps/UdpTool/LossyRelay.h"
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>

using namespace Corvane;
namespace Console = Corvane::UdpTool::Console;

namespace {

// "host:port", "[v6]:port"; false when the form or the port is wrong.
bool SplitServer(const std::string& text, std::string& host, std::uint16_t& port) {
    // The last colon splits host and port, so the colons inside an IPv6 host stay with the host:
    // "[::1]:20974" gives "[::1]" and "20974". A missing colon or an empty port is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    host = text.substr(0, colon);
    // Connecting wants the bare address, so "[::1]" becomes "::1". The empty check comes after
    // this, so that "[]:80" is refused just as ":80" is.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    try {
        std::size_t used = 0;
        // stoi stops at the first character that is not a digit and reports how many it used.
        // Comparing that with the length of the port text refuses "80x", where 2 of 3 characters
        // were used. Text without a number, or one too large for an int, throws and ends in the
        // catch below. By then host has already been overwritten, so callers must not use it after
        // a false result.
        const int value = std::stoi(text.substr(colon + 1), &used);
        if (used != text.size() - colon - 1 || value < 1 || value > 65535) return false;
        port = static_cast<std::uint16_t>(value);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// rfind with position 0 can match at the start of the text and nowhere else, which makes it a
// prefix test. The IPv6 loopback "::1" does not pass.
bool IsLoopbackIpv4(const std::string& host) { return host == "localhost" || host.rfind("127.", 0) == 0; }

// Bots that play (--players): each a client manager of its own whose player object moves on a
// seeded path and pings the server twice a second. Exit code 0 when every bot got its player
// and stayed connected, and echoes came back.
int PlayPlayers(int count, int first, std::int32_t tickRate, const std::string& host, std::uint16_t port, int perFrame,
                double seconds, Apps::LogTally& log) {
    Bots::BotPlayer::Register();
    std::vector<std::unique_ptr<Bots::PlayerBot>> bots;
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint64_t>(first + i);
        bots.push_back(std::make_unique<Bots::PlayerBot>(first + i, tickRate, 0x9E3779B97F4A7C15ull * (index + 1)));
    }
    std::printf("%d playing bots (from #%d) against %s:%u for %.0f s, %s\n", count, first, host.c_str(), port, seconds,
                Bots::BotPlayer::worldSize > 0
                    ? ("walking across a world of " + std::to_string(static_cast<int>(Bots::BotPlayer::worldSize)) +
                       " m at " + Console::Fixed(Bots::BotPlayer::walkSpeed, 1) + " m/s")
                          .c_str()
                    : "circling near the origin");
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    const bool terminal = Console::IsTerminal();
    const auto start = Clock::now();
    auto nextStatus = start + std::chrono::seconds(1);
    auto lastStatus = start;
    std::uint64_t lastSent = 0, lastEchoes = 0;
    std::size_t started = 0, everConnected = 0;
    std::vector<bool> seen(bots.size(), false);
    bool lost = false, stopped = false;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        if (Console::StopRequested()) {
            stopped = true;
            break;
        }
        const auto frameStart = Clock::now();
        for (int i = 0; i < perFrame && started < bots.size(); ++i) bots[started++]->Connect(host, port);
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->AfterUpdate();
        for (std::size_t i = 0; i < started; ++i) {
            if (bots[i]->connected() && !seen[i]) {
                seen[i] = true;
                ++everConnected;
            }
            if (seen[i] && !bots[i]->connected()) lost = true;
        }
        const auto now = Clock::now();
        if (now >= nextStatus) {
            const double span = std::chrono::duration<double>(now - lastStatus).count();
            std::size_t ready = 0, objects = 0;
            for (const auto& bot : bots) {
                ready += bot->ready() ? 1 : 0;
                objects += bot->objects();
            }
            const std::uint64_t sent = Bots::BotPlayer::pingsSent, echoes = Bots::BotPlayer::echoesReceived;
            char line[256];
            std::snprintf(line, sizeof line,
                          "started %zu connected %zu ready %zu | objects %zu | rpc/s sent %s echoes %s", started,
                          everConnected, ready, objects,
                          Console::PerSecond(static_cast<double>(sent - lastSent) / span).c_str(),
                          Console::PerSecond(static_cast<double>(echoes - lastEchoes) / span).c_str());
            if (terminal) {
                std::printf("\r\033[K%s", line);
            } else {
                std::printf("%s\n", line);
            }
            std::fflush(stdout);
            lastSent = sent;
            lastEchoes = echoes;
            lastStatus = now;
            nextStatus = now + std::chrono::seconds(1);
        }
        std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(10));
    }
    if (terminal) std::printf("\n");
    std::size_t ready = 0;
    std::map<std::string, std::uint64_t> reasons;
    for (const auto& bot : bots) {
        ready += bot->ready() ? 1 : 0;
        if (!bot->disconnectReason().empty()) ++reasons[bot->disconnectReason()];
    }
    const std::uint64_t warnings = log.warnings(), errors = log.errors();
    std::printf("summary: %d bots, %zu with their player, %llu pings sent, %llu echoes heard\n", count, ready,
                static_cast<unsigned long long>(Bots::BotPlayer::pingsSent.load()),
                static_cast<unsigned long long>(Bots::BotPlayer::echoesReceived.load()));
    std::printf("  disconnects:");
    if (reasons.empty()) std::printf(" none");
    for (const auto& [reason, n] : reasons) std::printf(" %s %llu", reason.c_str(), static_cast<unsigned long long>(n));
    std::printf("\n");
    std::printf("  warnings %llu, errors %llu\n", static_cast<unsigned long long>(warnings),
                static_cast<unsigned long long>(errors));
    for (const auto& line : log.kept()) std::printf("    %s\n", line.c_str());
    for (auto& bot : bots) bot->Disconnect();
    for (int i = 0; i < 5; ++i) {
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        for (auto& bot : bots) bot->AfterUpdate();
    }
    bots.clear();
    Engine::FrameLoop::RunFrame();
    const bool played =
        !stopped && !lost && ready == static_cast<std::size_t>(count) && Bots::BotPlayer::echoesReceived > 0;
    std::printf("%s\n", played ? "every bot played" : "NOT every bot played");
    return played ? 0 : 1;
}

// Broadcasts discovery requests to `address` until a server answers or `seconds` pass; the first
// answer's host (the IP it came from) and port. Needs the booted framework.
bool Discover(const std::string& address, std::uint16_t discoveryPort, double seconds, std::string& host,
              std::uint16_t& port) {
    auto* object = Engine::SceneObject::Create("Discovery");
    auto* lan = object->AddComponent<Net::NetworkDiscovery>();
    lan->broadcastAddress = address;
    lan->broadcastPort = discoveryPort;
    lan->broadcastRate = 1.0f;
    // The listener writes this local through a reference, so it must not be called once the
    // function has returned. Later answers are ignored; the first one stays.
    std::optional<Net::NetworkDiscovery::ServerResponse> found;
    lan->OnServerFound.Add([&found](const Net::NetworkDiscovery::ServerResponse& response) {
        if (!found) found = response;
    });
    try {
        lan->StartDiscovery();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-bots: discovery: %s\n", e.what());
        Engine::Object::Destroy(object);
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Discovery advances through the engine frames run here. The loop ends on an answer, on the
    // deadline or on a stop request, and the last two leave found empty.
    while (!found && Clock::now() < end && !Console::StopRequested()) {
        Engine::FrameLoop::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lan->StopDiscovery();
    Engine::Object::Destroy(object);
    if (!found) return false;
    host = found->uri->host();
    // An IPv6 host in a URI carries brackets; they are removed to give the same bare form that
    // SplitServer yields.
    if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    // An answer without a usable port counts as no server. host is already set at this point, so
    // it means something only when the result is true.
    if (found->uri->port() < 1) return false;
    port = static_cast<std::uint16_t>(found->uri->port());
    std::printf("found server %lld at %s (answer from %s)\n", static_cast<long long>(found->serverId),
                found->uri->ToString().c_str(), found->endPoint.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"corvane-bots: a swarm of clients against a server"};
    std::string server = "127.0.0.1:20974";
    int count = 10;
    double seconds = 10;
    double loss = 0, rtt = 0, jitter = 0;
    std::int32_t tickRate = 30;
    int perFrame = 50;
    std::uint64_t seed = 1;
    bool verbose = false;
    app.add_option("--server", server, "HOST:PORT of the server ([::1]:PORT for IPv6)")->default_val(server);
    app.add_option("--count", count, "number of bots")
        ->default_val(10)
        ->check(Corvane::Apps::CommandLine::Between(1, 20000, "a number of bots"));
    app.add_option("--seconds", seconds, "run time")
        ->default_val(10)
        ->check(Corvane::Apps::CommandLine::Above(0, "a number of seconds"));
    app.add_option("--loss", loss, "relay: loss per datagram and direction, percent")
        ->check(Corvane::Apps::CommandLine::Between(0, 100, "a percentage"));
    app.add_option("--rtt", rtt, "relay: added round trip, ms")
        ->check(Corvane::Apps::CommandLine::Between(0, 10000, "a number of milliseconds"));
    app.add_option("--jitter", jitter, "relay: jitter of each one-way delay, ms")
        ->check(Corvane::Apps::CommandLine::Between(0, 10000, "a number of milliseconds"));
    app.add_option("--seed", seed, "relay: seed of the loss and jitter draws")->default_val(1);
    app.add_option("--tick-rate", tickRate, "how often each bot sends its time snapshot")
        ->default_val(30)
        ->check(Corvane::Apps::CommandLine::Between(1, 1000, "a number of ticks per second"));
    app.add_option("--ramp", perFrame, "bots that begin connecting per frame")
        ->default_val(50)
        ->check(Corvane::Apps::CommandLine::Between(1, 20000, "a number of bots"));
    std::string discover;
    std::uint16_t discoveryPort = Net::NetworkDiscovery::DefaultPort;
    double discoverSeconds = 10;
    auto* discoverOption =
        app.add_option("--discover", discover,
                       "find the server by LAN discovery instead of --server, broadcasting to ADDRESS (default "
                       "127.255.255.255, this machine only; 255.255.255.255 reaches the local network)")
            ->expected(0, 1)
            ->default_str(Net::NetworkDiscovery::LOOPBACK_BROADCAST);
    app.add_option("--discovery-port", discoveryPort, "UDP port of LAN discovery")
        ->default_val(Net::NetworkDiscovery::DefaultPort);
    app.add_option("--discover-seconds", discoverSeconds, "how long to look for a server")
        ->default_val(10)
        ->check(Corvane::Apps::CommandLine::Above(0, "a number of seconds"));
    app.add_flag("--verbose", verbose, "print the engine's information lines too");
    bool players = false;
    app.add_flag("--players", players,
                 "play: each bot moves its player object and pings the server (needs corvane-server --players)");
    int first = 0;
    app.add_option("--first", first,
                   "with --players: number of the first bot (its path's seed), so that bots in several processes "
                   "walk different paths")
        ->default_val(0)
        ->check(Corvane::Apps::CommandLine::Between(0, 10000000, "a bot number"));
    app.add_option("--world-size", Bots::BotPlayer::worldSize,
                   "with --players: walk across a square world of this side, metres, centred on the origin, from one "
                   "random point to the next (0: each bot circles near the origin)")
        ->default_val(0)
        ->check(Corvane::Apps::CommandLine::Between(0, 1e6, "a number of metres"));
    app.add_option("--speed", Bots::BotPlayer::walkSpeed, "with --world-size: walking speed, metres per second")
        ->default_val(4)
        ->check(Corvane::Apps::CommandLine::Between(0, 1000, "a speed in metres per second"));
    bool arena = false;
#ifdef CORVANE_BOTS_ARENA
    app.add_flag("--arena", arena, "play the arena: walk to the items and chat (needs corvane-game, also --dedicated)");
#endif
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);

    std::string host;
    std::uint16_t port = 0;
    const bool discovering = discoverOption->count() > 0;
    if (discovering && discover.empty()) discover = Net::NetworkDiscovery::LOOPBACK_BROADCAST;
    if (!discovering && !SplitServer(server, host, port)) {
        std::fprintf(stderr, "corvane-bots: --server wants HOST:PORT, got \"%s\"\n", server.c_str());
        return 2;
    }
    Console::CatchStopSignals();
    Apps::LogTally log(verbose, verbose);

    Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Engine::Time::UseManualClock(false);
    FrameworkBoot::Boot();
    if (discovering) {
        std::printf("looking for a server: discovery requests to %s port %u\n", discover.c_str(), discoveryPort);
        std::fflush(stdout);
        if (!Discover(discover, discoveryPort, discoverSeconds, host, port)) {
            std::fprintf(stderr, "corvane-bots: no server answered discovery within %.0f s\n", discoverSeconds);
            FrameworkBoot::Shutdown();
            return 2;
        }
        server = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }

    std::optional<UdpTool::LossyRelay> relay;
    if (loss > 0 || rtt > 0 || jitter > 0) {
        if (!IsLoopbackIpv4(host)) {
            std::fprintf(stderr, "corvane-bots: the relay only forwards to 127.0.0.1, not \"%s\"\n", host.c_str());
            FrameworkBoot::Shutdown();
            return 2;
        }
        UdpTool::RelaySetting setting;
        setting.targetPort = port;
        setting.lossPercent = loss;
        setting.roundTripMs = rtt;
        setting.jitterMs = jitter;
        setting.seed = seed;
        relay.emplace(setting);
        std::string error;
        if (!relay->Start(error)) {
            std::fprintf(stderr, "corvane-bots: relay: %s\n", error.c_str());
            FrameworkBoot::Shutdown();
            return 2;
        }
        host = "127.0.0.1";
        port = relay->Port();
        std::printf("through the relay on 127.0.0.1:%u (loss %.1f %%, rtt %.0f ms, jitter %.0f ms)\n", port, loss, rtt,
                    jitter);
    }

    int exitCode = 1;
    if (arena) {
#ifdef CORVANE_BOTS_ARENA
        exitCode = Bots::PlayArena(count, tickRate, host, port, perFrame, seconds, log);
#endif
    } else if (players) {
        exitCode = PlayPlayers(count, first, tickRate, host, port, perFrame, seconds, log);
    } else {
        Bots::BotSwarm swarm(count, tickRate, host, port, perFrame);
        std::printf("%d bots against %s for %.0f s\n", count, server.c_str(), seconds);
        std::fflush(stdout);
        using Clock = std::chrono::steady_clock;
        const bool terminal = Console::IsTerminal();
        const auto start = Clock::now();
        const auto frame = std::chrono::milliseconds(10);
        auto nextStatus = start + std::chrono::seconds(1);
        bool stopped = false;
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
            if (Console::StopRequested()) {
                stopped = true;
                break;
            }
            const auto frameStart = Clock::now();
            swarm.Frame();
            if (Clock::now() >= nextStatus) {
                const auto f = swarm.figures();
                char line[256];
                std::snprintf(line, sizeof line,
                              "started %zu connecting %zu connected %zu ready %zu | pongs %llu | rtt %s ms | lost %zu",
                              f.started, f.connecting, f.connected, f.ready, static_cast<unsigned long long>(f.pongs),
                              Console::Fixed(f.meanRoundTripMs, 1).c_str(), f.started - f.connecting - f.connected);
                if (terminal) {
                    std::printf("\r\033[K%s", line);
                } else {
                    std::printf("%s\n", line);
                }
                std::fflush(stdout);
                nextStatus += std::chrono::seconds(1);
            }
            std::this_thread::sleep_until(frameStart + frame);
        }
        if (terminal) std::printf("\n");
        const auto f = swarm.figures();
        const bool stayed = !stopped && swarm.allStayedConnected();
        const auto trips = swarm.roundTripsMs();
        const auto reasons = swarm.disconnects();
        // Counted before the bots' own goodbyes, which the UDP layer also reports as warnings.
        const std::uint64_t warnings = log.warnings(), errors = log.errors();
        const auto kept = log.kept();
        swarm.Disconnect();

        std::printf("summary: %d bots, %zu connected, %zu ready at the end\n", count, f.connected, f.ready);
        std::printf("  round trip p50 %s ms p99 %s ms (%zu pongs)\n",
                    Console::Fixed(Apps::Percentile(trips, 0.5), 1).c_str(),
                    Console::Fixed(Apps::Percentile(trips, 0.99), 1).c_str(), trips.size());
        std::printf("  disconnects:");
        if (reasons.empty()) std::printf(" none");
        for (const auto& [reason, n] : reasons)
            std::printf(" %s %llu", reason.c_str(), static_cast<unsigned long long>(n));
        std::printf("\n  warnings %llu, errors %llu\n", static_cast<unsigned long long>(warnings),
                    static_cast<unsigned long long>(errors));
        for (const auto& line : kept) std::printf("    %s\n", line.c_str());
        if (relay) {
            const auto stats = relay->Stats();
            std::printf(
                "  relay: %llu/%llu datagrams lost towards the server, %llu/%llu back\n",
                static_cast<unsigned long long>(stats.lost[0]), static_cast<unsigned long long>(stats.received[0]),
                static_cast<unsigned long long>(stats.lost[1]), static_cast<unsigned long long>(stats.received[1]));
        }
        std::printf("%s\n", stayed ? "every bot stayed connected" : "NOT every bot stayed connected");
        exitCode = stayed ? 0 : 1;
    }
    if (relay) {
        // The goodbyes are still in the relay's delay queue: let them through before it stops.
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(rtt / 2 + jitter + 50));
        relay->Stop();
    }
    FrameworkBoot::Shutdown();
    return exitCode;
}
