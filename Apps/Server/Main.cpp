// corvane-server: a headless dedicated server. Listens (all addresses, IPv4 and IPv6, unless
// --bind names one), answers LAN discovery on UDP port 47777 (unless --no-discovery), prints one
// line per connect and disconnect with its reason and a live status line, and stops cleanly on SIGINT/SIGTERM or after
// --seconds: every client is told goodbye, then a summary is printed. At most --connections clients at
// once (one more is told the server is full); --figures adds a line for programs every second
// (Apps/Server/FiguresLine.h); --view-radius and --world-size reproduce the benchmark's interest case.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Apps/Bots/BotPlayer.h"
#include "Apps/CommandLine.h"
#include "Apps/InstalledData.h"
#include "Apps/Server/AgonesSdk.h"
#include "Apps/Server/FiguresLine.h"
#include "Apps/Server/LogTally.h"
#include "Apps/Server/Percentile.h"
#include "Apps/Server/ServerRunner.h"
#include "Apps/UdpTool/Console.h"

using namespace Corvane;
namespace Console = Corvane::UdpTool::Console;

namespace {

// The cause of a failed start in words, and what to do, from the lines the transport logged.
std::string ExplainStartFailure(const std::vector<std::string>& lines, const std::string& bind, unsigned port) {
    // Searches for a fragment and not a whole line, since the kept lines carry a level prefix and
    // whatever text the transport puts around the cause.
    const auto said = [&lines](const char* text) {
        return std::any_of(lines.begin(), lines.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const std::string where = bind.empty() ? "every address" : bind;
    // The tests run in order and the first hit decides. Each fragment has to match the logged
    // wording exactly, or the user gets the general answer at the end.
    if (said("无效的绑定地址"))
        return "\"" + bind + "\" is not an IP address; give one such as 127.0.0.1 or ::1, or leave --bind out";
    if (said("Address already in use"))
        return "port " + std::to_string(port) + " on " + where +
               " is in use by another program (another server?); stop it or choose another --port (0 picks a free one)";
    if (said("Cannot assign requested address"))
        return bind +
               " is not an address of this machine; use one it has (ip -brief address lists them), "
               "127.0.0.1, or leave --bind out to listen on every address";
    if (said("Permission denied")) return "ports below 1024 need root; choose --port 1024 or above";
    return "see the error above";
}

}  // namespace

// Options are parsed first, then the log tally, the runner and the optional Agones worker come up
// in that order. The loop runs frames until a stop signal or the time limit, and the summary is
// printed after the server has stopped. A bad Agones port or a failed start ends with exit code 1.
int main(int argc, char** argv) {
    CLI::App app{"corvane-server: headless dedicated server"};
    Apps::ServerOptions options;
    double seconds = 0;
    bool verbose = false;
    app.add_option("--bind", options.bind, "address to listen on (default: every address, IPv4 and IPv6)");
    app.add_option("--port", options.port, "UDP port (0 picks a free one)")->default_val(20974);
    app.add_option("--tick-rate", options.tickRate, "send ticks per second")
        ->default_val(30)
        ->check(Corvane::Apps::CommandLine::Between(1, 1000, "a number of ticks per second"));
    app.add_option("--connections,--max-connections", options.maxConnections,
                   "most clients at one time; one more is told the server is full (ServerFull)")
        ->default_val(100)
        ->check(Corvane::Apps::CommandLine::Between(1, 100000, "a number of clients"));
    app.add_option("--world-size", options.worldSize,
                   "side of the square world the players move in, metres (corvane-bots --world-size)")
        ->default_val(0)
        ->check(Corvane::Apps::CommandLine::Between(0, 1e6, "a number of metres"));
    app.add_option("--view-radius", options.viewRadius,
                   "how far a client sees, metres (0: everyone sees everyone); needs interest management in the "
                   "runtime, and the first line says whether it is honoured")
        ->default_val(0)
        ->check(Corvane::Apps::CommandLine::Between(0, 1e6, "a number of metres"));
    bool figures = false;
    app.add_flag("--figures", figures,
                 "also print a line \"figures ...\" every second: totals and every send tick's time, for programs");
    app.add_option("--seconds", seconds, "run time (0: until SIGINT/SIGTERM)")
        ->default_val(0)
        ->check(Corvane::Apps::CommandLine::AtLeast(0, "a number of seconds"));
    bool noDiscovery = false;
    app.add_flag("--no-discovery", noDiscovery, "do not answer LAN discovery requests");
    app.add_option("--discovery-port", options.discoveryPort, "UDP port of LAN discovery")
        ->default_val(Net::NetworkDiscovery::DefaultPort);
    app.add_flag("--verbose", verbose, "print the engine's information lines too");
    app.add_flag("--players", options.botPlayers, "give every client a bot player object (corvane-bots --players)");
    // The installed sample content, else (in the build tree) the one packed there.
    options.content = Apps::InstalledData("server-content");
#ifdef CORVANE_CONTENT_DIR
    // The build-tree folder fills in only when no installed content was found; --content is parsed
    // later and so overrides both.
    if (options.content.empty()) options.content = CORVANE_CONTENT_DIR;
#endif
    app.add_option("--content", options.content,
                   "packed content with the template Prefabs/NetworkManager (empty: build it in code)")
        ->check(Corvane::Apps::CommandLine::ExistingFolder(true));
    bool agonesMode = false;
    Apps::AgonesSettings agonesSettings;
    app.add_flag("--agones", agonesMode,
                 "run under Agones: ready, health, player label and shutdown through the SDK sidecar on localhost "
                 "(port AGONES_SDK_HTTP_PORT, default 9358)");
    app.add_option("--agones-health-seconds", agonesSettings.healthIntervalSeconds, "between health pings")
        ->default_val(2.0)
        ->check(Corvane::Apps::CommandLine::Between(0.05, 60, "a number of seconds"));
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    options.discovery = !noDiscovery;
    std::unique_ptr<Apps::AgonesSdk> agones;
    if (agonesMode) {
        std::string error;
        // Read before the server starts, so a bad value in the environment ends the program before
        // it has opened a port.
        const auto port = Apps::AgonesSettings::PortFromEnvironment(error);
        if (!port) {
            std::fprintf(stderr, "corvane-server: %s\n", error.c_str());
            return 1;
        }
        agonesSettings.port = *port;
    }

    // Installed ahead of the start, so that a stop request arriving while the server comes up is
    // seen by the loop's first test.
    Console::CatchStopSignals();
    // Has to exist before Start, because ExplainStartFailure works from the lines it keeps.
    // Declared before the runner, it is also destroyed after it and still hears what is logged
    // while the runner goes down.
    Apps::LogTally log(true, verbose);
    Apps::ServerRunner server(options);
    std::string error;
    if (!server.Start(error)) {
        // The transport's own lines are on the terminal already; this says what they mean.
        std::fprintf(stderr, "corvane-server: %s: %s\n", error.c_str(),
                     ExplainStartFailure(log.kept(), options.bind, options.port).c_str());
        return 1;
    }
    // server.port() is the port really bound, which differs from the option when --port 0 let the
    // system choose.
    std::printf("corvane-server listening on %s port %u, tick rate %d, at most %u clients (network manager %s)\n",
                options.bind.empty() ? "every address" : options.bind.c_str(), server.port(), options.tickRate,
                options.maxConnections, server.fromTemplate() ? "from Prefabs/NetworkManager" : "built in code");
    if (options.viewRadius > 0) {
        std::printf("view radius %g m, world size %g m: %s\n", options.viewRadius, options.worldSize,
                    server.viewRadiusHonoured()
                        ? "each client sees what is within the radius"
                        : "ignored: the server has no interest management yet, everyone sees everyone");
    }
    if (server.answersDiscovery())
        std::printf("answering LAN discovery on UDP port %u (--no-discovery to switch it off)\n",
                    options.discoveryPort);
    // Piped output is buffered, and without the flush a program waiting for the listening line
    // would not see it yet.
    std::fflush(stdout);
    if (agonesMode) {
        // Created only once the server listens, so Ready is not announced for a port that failed
        // to open.
        agones = std::make_unique<Apps::AgonesSdk>(agonesSettings);
        agones->Ready();
    }

    using Clock = std::chrono::steady_clock;
    const bool terminal = Console::IsTerminal();
    const auto start = Clock::now();
    // Frames at twice the tick rate, at least 100 per second: the transport flushes every 10 ms.
    const auto frame = std::chrono::duration<double>(1.0 / std::max(100, 2 * options.tickRate));
    auto nextStatus = start + std::chrono::seconds(1);
    // Totals as they stood at the last status line; the rates below are the growth since then
    // divided by the time passed.
    std::uint64_t lastIn = 0, lastOut = 0, lastBytesIn = 0, lastBytesOut = 0, lastPings = 0;
    auto lastStatus = start;
    while (!Console::StopRequested()) {
        const auto frameStart = Clock::now();
        if (seconds > 0 && std::chrono::duration<double>(frameStart - start).count() >= seconds) break;
        server.Frame();
        if (agones) agones->Alive(server.clients());
        const auto now = Clock::now();
        if (now >= nextStatus) {
            // The real distance between two status lines, not a flat second, because a line waits
            // for the end of its frame: 130 messages in 1.3 s are 100 per second.
            const double span = std::chrono::duration<double>(now - lastStatus).count();
            // Taking the times empties the runner's list, so this happens once per status, and the
            // status line and the figures line both use this one result.
            const auto ticks = server.TakeTickTimes();
            const auto& traffic = server.traffic();
            char line[512];
            // The percentiles use nearest rank, so with 30 tick times p99 is rank ceil(29.7) = 30,
            // the slowest tick, and p50 is the 15th. A line beyond 511 characters is cut, not
            // overrun.
            std::snprintf(
                line, sizeof line,
                "clients %zu ready %zu | msg/s in %s out %s | in %s/s out %s/s | tick p50 %s ms p99 %s ms | "
                "rtt %s ms | objects %zu rpc/s %s",
                server.clients(), server.readyClients(),
                Console::PerSecond(static_cast<double>(server.messagesIn() - lastIn) / span).c_str(),
                Console::PerSecond(static_cast<double>(server.messagesOut() - lastOut) / span).c_str(),
                Console::Bytes(static_cast<double>(traffic.bytesIn - lastBytesIn) / span).c_str(),
                Console::Bytes(static_cast<double>(traffic.bytesOut - lastBytesOut) / span).c_str(),
                Console::Fixed(Apps::Percentile(ticks, 0.5), 2).c_str(),
                Console::Fixed(Apps::Percentile(ticks, 0.99), 2).c_str(),
                Console::Fixed(server.meanRoundTripMs(), 0).c_str(), server.spawnedObjects(),
                Console::PerSecond(static_cast<double>(Bots::BotPlayer::pingsReceived - lastPings) / span).c_str());
            // Returns to the start of the row and erases it, so the status updates in place; with
            // output sent elsewhere each status gets a line of its own.
            if (terminal) {
                std::printf("\r\033[K%s", line);
            } else {
                std::printf("%s\n", line);
            }
            if (figures) {
                Apps::Figures f;
                f.ticks = server.ticks();
                f.clients = server.clients();
                f.ready = server.readyClients();
                f.bytesOut = traffic.bytesOut;
                f.bytesIn = traffic.bytesIn;
                f.disconnects = server.disconnects();
                f.tickMs = ticks;
                // On a terminal the cursor still stands behind the status text, and ParseFigures
                // accepts a line only if it begins with "figures ", hence the line break first.
                std::printf("%s%s\n", terminal ? "\n" : "", Apps::FormatFigures(f).c_str());
            }
            std::fflush(stdout);
            lastPings = Bots::BotPlayer::pingsReceived;
            lastIn = server.messagesIn();
            lastOut = server.messagesOut();
            lastBytesIn = traffic.bytesIn;
            lastBytesOut = traffic.bytesOut;
            lastStatus = now;
            // Counted from now and not from the previous due time, so a long stall is followed by
            // one status line and not by a burst of overdue ones.
            nextStatus = now + std::chrono::seconds(1);
        }
        // Sleeping until a point measured from the frame's start takes the work out of the pause.
        // A frame that overran does not sleep, and the lost time is not caught up.
        std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(frame));
    }
    if (terminal) std::printf("\n");
    const double ran = std::chrono::duration<double>(Clock::now() - start).count();
    // Taken before Stop, while the transport is still up. traffic is a copy here, unlike the
    // reference in the loop, which points at the server's live counters.
    const std::uint64_t messagesIn = server.messagesIn(), messagesOut = server.messagesOut();
    const auto traffic = server.traffic();
    const auto ticks = server.allTickTimes();
    const double cpu = server.cpuSeconds();
    const std::uint64_t tickCount = server.ticks();
    // The server stops first, so its clients are let go before the sidecar is asked to shut the
    // GameServer down.
    server.Stop();
    if (agones) {
        // The match is over (or the pod is going): the sidecar moves the GameServer to Shutdown.
        if (agones->Shutdown(5.0)) {
            std::printf("agones: shutdown accepted\n");
        } else {
            std::printf("agones: the SDK sidecar did not accept the shutdown within 5 s\n");
        }
        agones.reset();
    }

    // Read after Stop, so that sessions ended by the stop itself can be counted too.
    const auto& totals = server.totals();
    std::printf("summary: %.1f s, %llu connects, peak %llu clients\n", ran,
                static_cast<unsigned long long>(totals.connects), static_cast<unsigned long long>(totals.peakClients));
    std::printf("  disconnects:");
    if (totals.disconnects.empty()) std::printf(" none");
    for (const auto& [reason, count] : totals.disconnects)
        std::printf(" %s %llu", reason.c_str(), static_cast<unsigned long long>(count));
    std::printf("\n  messages in %llu out %llu, bytes in %s out %s\n", static_cast<unsigned long long>(messagesIn),
                static_cast<unsigned long long>(messagesOut),
                Console::Bytes(static_cast<double>(traffic.bytesIn)).c_str(),
                Console::Bytes(static_cast<double>(traffic.bytesOut)).c_str());
    // The CPU figure covers frames without a tick as well: 1.5 s over 3000 ticks shows as 0.500 ms
    // per tick. The test for zero ticks avoids a division by zero.
    std::printf("  %llu ticks, tick time p50 %s ms p99 %s ms, CPU %s ms per tick\n",
                static_cast<unsigned long long>(tickCount), Console::Fixed(Apps::Percentile(ticks, 0.5), 3).c_str(),
                Console::Fixed(Apps::Percentile(ticks, 0.99), 3).c_str(),
                Console::Fixed(tickCount ? cpu * 1000.0 / static_cast<double>(tickCount) : 0.0, 3).c_str());
    std::printf("  warnings %llu, errors %llu\n", static_cast<unsigned long long>(log.warnings()),
                static_cast<unsigned long long>(log.errors()));
    for (const auto& line : log.kept()) std::printf("    %s\n", line.c_str());
    return 0;
}
