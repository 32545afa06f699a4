// Scale benchmark of networked objects, measured on the server: the server runs in a process of
// its own (corvane-server --players, or the arena's corvane-game --dedicated), the bots in
// several corvane-bots processes of at most 100 bots each, all on 127.0.0.1. The server prints
// its own figures once a second (--figures: every send tick's time, totals of bytes and
// disconnects); its CPU time comes from /proc. Per case it prints the server's tick time
// (p50/p99), its CPU per tick and per player, the egress bytes per client per second and whether
// any client dropped; then the ratios measured in this run. Cases:
//   --all       everyone sees everyone, N = 50, 100, 200, 400 (players circle near the origin)
//   --interest  about 50 others in view, N = 250, 500, 1000: a view radius of 20 m and a world
//               sized for that density, players walking across it (until the server honours the
//               radius it says so, and everyone sees everyone)
//   --arena     corvane-game --dedicated with 200 external arena bots
// With no case flag: a quick run of all three (N = 50, 100, 200; 250; 200), a few minutes.
// --smoke: 6 bots in 2 processes against corvane-server, a few seconds; exit code 0 when the
// harness measured everything (the CTest smoke case). A program, not a test.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/StreamExtensions.h>
#include "Apps/Server/FiguresLine.h"
#include "Apps/Server/Percentile.h"
#include "Bench/Objects/ChildProcess.h"

using namespace Corvane;
using Bench::ChildProcess;
using Clock = std::chrono::steady_clock;

namespace {

enum class Kind { All, Interest, Arena };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::All:
            return "all-see-all";
        case Kind::Interest:
            return "interest";
        case Kind::Arena:
            return "arena";
    }
    return "?";
}

struct Settings {
    double warmSeconds = 2;
    int measureSeconds = 5;  // whole figures lines, one a second
    int perProcess = 100;
    double readySeconds = 90;
    double viewRadius = 20;
    double inView = 50;  // others in view the world is sized for
    std::string work;
};

struct Result {
    Kind kind = Kind::All;
    int count = 0;
    int processes = 0;
    bool measured = false;
    std::string problem;  // why the figures are missing or suspect
    std::uint64_t readyAtStart = 0;
    std::uint64_t clientsAtEnd = 0;
    double tickP50 = 0;
    double tickP99 = 0;
    double ticksPerSecond = 0;
    double cpuMsPerTick = 0;
    double egressPerClient = 0;   // bytes per second
    double ingressPerClient = 0;  // bytes per second
    std::uint64_t dropped = 0;    // disconnects from the start of the case to the end of the window
    bool radiusIgnored = false;
    double worldSize = 0;

    [[nodiscard]] double cpuMsPerPlayer() const { return count ? cpuMsPerTick / count : 0; }
};

// Bytes per second below which a client is not talking: a live one sends a time snapshot (a batch
// of a dozen bytes) at every one of its 30 ticks a second.
constexpr double MIN_INGRESS_PER_CLIENT = 100;

// The side of the square world in which `count` players spread evenly have `inView` others
// within `radius`.
double WorldSize(int count, double radius, double inView) {
    return radius * std::sqrt(std::acos(-1.0) * count / inView);
}

std::vector<Apps::Figures> FiguresOf(const ChildProcess& process) {
    std::vector<Apps::Figures> all;
    for (const auto& line : process.Lines())
        if (auto figures = Apps::ParseFigures(line)) all.push_back(std::move(*figures));
    return all;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Waits until `process` wrote a line starting with `prefix`; empty when it ended or time ran out.
std::string WaitForLine(ChildProcess& process, const std::string& prefix, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (std::string line = process.FindLine(prefix); !line.empty()) return line;
        if (!process.running()) return process.FindLine(prefix);
        Sleep(0.05);
    }
    return {};
}

// The port in "... port P,...".
int PortIn(const std::string& line) {
    const auto at = line.find(" port ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
}

void ShowTail(const ChildProcess& process, const char* name) {
    const auto lines = process.Lines();
    std::fprintf(stderr, "  last lines of %s (%s):\n", name, process.output().c_str());
    for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        std::fprintf(stderr, "    %s\n", lines[i].substr(0, 200).c_str());
}

class Programs {
public:
    std::string server = CORVANE_SERVER_PROGRAM;
    std::string bots = CORVANE_BOTS_PROGRAM;
#ifdef CORVANE_GAME_PROGRAM
    std::string game = CORVANE_GAME_PROGRAM;
    std::string assets = CORVANE_ASSETS_PROGRAM;
    std::string content = CORVANE_GAME_CONTENT;
    std::string streaming = CORVANE_GAME_STREAMING;
#endif
};

// Runs one case: the server, then the bot processes; waits until every bot's player is there,
// warms up, measures `measureSeconds` figures lines, and stops everything.
Result Run(Kind kind, int count, const Settings& settings, const Programs& programs) {
    Result result;
    result.kind = kind;
    result.count = count;
    const std::string tag = std::string(KindName(kind)) + "-" + std::to_string(count);
    const std::string work = settings.work + "/" + tag;
    std::filesystem::create_directories(work);
    const double limit = settings.readySeconds + settings.warmSeconds + settings.measureSeconds + 60;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", limit);
    const std::string connections = std::to_string(count + 10);
    if (kind == Kind::Interest) result.worldSize = WorldSize(count, settings.viewRadius, settings.inView);

    std::unique_ptr<ChildProcess> assets, server;
    int port = 0;
    if (kind == Kind::Arena) {
#ifdef CORVANE_GAME_PROGRAM
        assets = std::make_unique<ChildProcess>(
            programs.assets,
            std::vector<std::string>{"serve", programs.content, "--port", "0", "--certs", work + "/certs", "--quiet"},
            work + "/assets.txt");
        std::string url;
        for (const auto end = Clock::now() + std::chrono::seconds(30); url.empty() && Clock::now() < end;) {
            for (const auto& line : assets->Lines())
                if (const auto at = line.find("https://127.0.0.1:"); at != std::string::npos && url.empty()) {
                    const std::size_t digits = at + std::strlen("https://127.0.0.1:");
                    const std::size_t end = line.find_first_not_of("0123456789", digits);
                    if (end != digits) url = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
                }
            if (url.empty()) Sleep(0.05);
        }
        if (url.empty()) {
            result.problem = "corvane-assets did not start";
            ShowTail(*assets, "corvane-assets");
            return result;
        }
        server = std::make_unique<ChildProcess>(
            programs.game,
            std::vector<std::string>{"--assets", url, "--ca", work + "/certs/ca.pem", "--data", work + "/data",
                                     "--streaming", programs.streaming, "--dedicated", "--bots", "0", "--port", "0",
                                     "--seconds", seconds, "--connections", connections, "--figures"},
            work + "/server.txt");
        port = PortIn(WaitForLine(*server, "arena: dedicated server on", 180));
#else
        result.problem = "the arena is not built here";
        return result;
#endif
    } else {
        std::vector<std::string> arguments{"--bind",    "127.0.0.1", "--port",      "0",  "--no-discovery",
                                           "--players", "--figures", "--tick-rate", "30", "--connections",
                                           connections, "--seconds", seconds};
        if (kind == Kind::Interest) {
            char radius[32], world[32];
            std::snprintf(radius, sizeof radius, "%g", settings.viewRadius);
            std::snprintf(world, sizeof world, "%.1f", result.worldSize);
            arguments.insert(arguments.end(), {"--view-radius", radius, "--world-size", world});
        }
        server = std::make_unique<ChildProcess>(programs.server, arguments, work + "/server.txt");
        port = PortIn(WaitForLine(*server, "corvane-server listening on", 30));
        result.radiusIgnored =
            kind == Kind::Interest && server->FindLine("view radius").find("ignored") != std::string::npos;
    }
    if (port == 0) {
        result.problem = "the server did not start";
        ShowTail(*server, "the server");
        return result;
    }

    std::vector<std::unique_ptr<ChildProcess>> swarm;
    for (int first = 0; first < count; first += settings.perProcess) {
        const int here = std::min(settings.perProcess, count - first);
        std::vector<std::string> arguments{kind == Kind::Arena ? "--arena" : "--players",
                                           "--server",
                                           "127.0.0.1:" + std::to_string(port),
                                           "--count",
                                           std::to_string(here),
                                           "--seconds",
                                           seconds,
                                           "--ramp",
                                           "10"};
        if (kind != Kind::Arena) arguments.insert(arguments.end(), {"--first", std::to_string(first)});
        if (kind == Kind::Interest) {
            char world[32];
            std::snprintf(world, sizeof world, "%.1f", result.worldSize);
            arguments.insert(arguments.end(), {"--world-size", world});
        }
        swarm.push_back(std::make_unique<ChildProcess>(programs.bots, arguments,
                                                       work + "/bots-" + std::to_string(swarm.size()) + ".txt"));
    }
    result.processes = static_cast<int>(swarm.size());

    // Every bot's player is there once the server counts every client ready. A client that
    // drops on the way fails the case: what follows would measure a server losing its clients.
    const auto readyBy = Clock::now() + std::chrono::duration<double>(settings.readySeconds);
    std::uint64_t ready = 0, peak = 0, dropped = 0;
    while (Clock::now() < readyBy && server->running()) {
        const auto figures = FiguresOf(*server);
        ready = figures.empty() ? 0 : figures.back().ready;
        dropped = figures.empty() ? 0 : figures.back().disconnects;
        peak = std::max(peak, ready);
        if (ready >= static_cast<std::uint64_t>(count) || dropped > 0) break;
        Sleep(0.1);
    }
    result.readyAtStart = ready;
    if (ready < static_cast<std::uint64_t>(count) || dropped > 0) {
        result.problem = "at most " + std::to_string(peak) + " of " + std::to_string(count) +
                         " clients were ready at once, " + std::to_string(dropped) + " dropped on the way";
        result.dropped = dropped;
        for (auto& bots : swarm) bots->Stop();
        server->Stop(20);
        if (assets) assets->Stop();
        return result;
    }
    Sleep(settings.warmSeconds);

    // The window runs from one figures line to the one `measureSeconds` later; the CPU time is
    // read right after each of the two.
    const auto nextLine = [&](std::size_t after, double& cpu, Clock::time_point& at) -> std::optional<std::size_t> {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end && server->running()) {
            const std::size_t lines = FiguresOf(*server).size();
            if (lines > after) {
                cpu = server->CpuSeconds();
                at = Clock::now();
                return lines;
            }
            Sleep(0.005);
        }
        return std::nullopt;
    };
    double cpuStart = 0, cpuEnd = 0;
    Clock::time_point startAt, endAt;
    const auto first = nextLine(FiguresOf(*server).size(), cpuStart, startAt);
    std::optional<std::size_t> last;
    if (first) {
        last = first;
        for (int i = 0; i < settings.measureSeconds && last; ++i) last = nextLine(*last, cpuEnd, endAt);
    }
    const auto figures = FiguresOf(*server);
    if (first && last && figures.size() >= *last) {
        const Apps::Figures& begin = figures[*first - 1];
        const Apps::Figures& end = figures[*last - 1];
        std::vector<double> ticks;
        for (std::size_t i = *first; i < *last; ++i)
            ticks.insert(ticks.end(), figures[i].tickMs.begin(), figures[i].tickMs.end());
        const double span = std::chrono::duration<double>(endAt - startAt).count();
        const auto tickCount = static_cast<double>(end.ticks - begin.ticks);
        result.measured = tickCount > 0 && span > 0 && end.clients == static_cast<std::uint64_t>(count);
        if (end.clients < static_cast<std::uint64_t>(count))
            result.problem = std::to_string(count - end.clients) + " clients left during the window";
        result.tickP50 = Apps::Percentile(ticks, 0.5);
        result.tickP99 = Apps::Percentile(ticks, 0.99);
        result.ticksPerSecond = tickCount / span;
        result.cpuMsPerTick = tickCount > 0 ? (cpuEnd - cpuStart) * 1000.0 / tickCount : 0;
        result.egressPerClient = static_cast<double>(end.bytesOut - begin.bytesOut) / span / count;
        result.ingressPerClient = static_cast<double>(end.bytesIn - begin.bytesIn) / span / count;
        result.dropped = end.disconnects;
        result.clientsAtEnd = end.clients;
        // Every live client sends at least its time snapshot each tick: when (next to) nothing of it
        // arrives, the figures would describe a server that hears no one.
        if (result.measured && result.ingressPerClient < MIN_INGRESS_PER_CLIENT) {
            result.measured = false;
            char text[256];
            std::snprintf(text, sizeof text,
                          "only %.0f B/s per client reached the server (a live client sends a time snapshot every "
                          "tick): the bots or the server's input stalled",
                          result.ingressPerClient);
            result.problem = text;
        }
    } else {
        result.problem = "the server stopped printing its figures";
        ShowTail(*server, "the server");
    }
    for (auto& bots : swarm) bots->Stop();
    server->Stop(20);
    if (assets) assets->Stop();
    return result;
}

void Print(const Result& r) {
    if (!r.measured) {
        std::printf("%-11s N=%-4d bots in %2d process(es) | NOT MEASURED: %s%s\n", KindName(r.kind), r.count,
                    r.processes, r.problem.empty() ? "no figures" : r.problem.c_str(),
                    r.radiusIgnored ? " | the server ignores the view radius (no interest management): everyone sees "
                                      "everyone"
                                    : "");
        std::fflush(stdout);
        return;
    }
    std::printf(
        "%-11s N=%-4d bots in %2d process(es) | tick p50 %7.3f ms p99 %7.3f ms (%.1f ticks/s) | CPU %7.3f ms "
        "per tick, %.4f ms per player | per client out %7.0f B/s in %5.0f B/s | dropped %llu",
        KindName(r.kind), r.count, r.processes, r.tickP50, r.tickP99, r.ticksPerSecond, r.cpuMsPerTick,
        r.cpuMsPerPlayer(), r.egressPerClient, r.ingressPerClient, static_cast<unsigned long long>(r.dropped));
    if (r.kind == Kind::Interest)
        std::printf(" | world %.0f m%s", r.worldSize,
                    r.radiusIgnored ? ", the server ignores the view radius (no interest management): everyone sees "
                                      "everyone"
                                    : "");
    if (!r.problem.empty()) std::printf(" | %s", r.problem.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

const Result* Find(const std::vector<Result>& results, Kind kind, int count) {
    for (const auto& r : results)
        if (r.kind == kind && r.count == count && r.measured) return &r;
    return nullptr;
}

// The bytes one relayed transform update adds to a client's RPC block: a ClientRpcMessage body
// carrying (position present, rotation and scale absent). The changed fields are 12 raw bytes.
int TransformUpdateBytes() {
    Net::NetworkGenerator::RuntimeInitializeOnLoad();  // the message codecs
    Net::NetworkWriter arguments;
    Net::StreamExtensions::WriteVector3Nullable(arguments, Engine::Vector3(1.0f, 2.0f, 3.0f));
    Net::StreamExtensions::WriteQuaternionNullable(arguments, std::nullopt);
    Net::StreamExtensions::WriteVector3Nullable(arguments, std::nullopt);
    Net::ClientRpcMessage message;
    message.objectId = 123;
    message.methodHash = 1;
    message.segment = arguments.ToArraySegment();
    Net::NetworkWriter body;
    body.Write(message);
    return body.position;
}

std::vector<int> ParseCounts(const char* text) {
    std::vector<int> counts;
    for (const char* at = text; *at;) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        if (end == at || value < 1 || value > 100000) return {};
        counts.push_back(static_cast<int>(value));
        at = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') return {};
    }
    return counts;
}

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--all] [--interest] [--arena] [--counts N,N,...] [--warm S] [--measure S]\n"
                 "          [--per-process N] [--keep] | --smoke\n"
                 "  no case flag: a quick run (all-see-all 50,100,200; interest 250; arena 200)\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    std::vector<std::pair<Kind, std::vector<int>>> cases;
    std::vector<int> counts;
    bool smoke = false, keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--all") {
            cases.push_back({Kind::All, {50, 100, 200, 400}});
        } else if (a == "--interest") {
            cases.push_back({Kind::Interest, {250, 500, 1000}});
        } else if (a == "--arena") {
            cases.push_back({Kind::Arena, {200}});
        } else if (a == "--help" || a == "-h") {
            Usage(argv[0]);
            return 0;
        } else if (a == "--smoke") {
            smoke = true;
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--counts" && hasValue) {
            counts = ParseCounts(argv[++i]);
            if (counts.empty()) {
                std::fprintf(stderr, "--counts wants numbers such as 50,100\n");
                return 2;
            }
        } else if (a == "--warm" && hasValue) {
            settings.warmSeconds = std::max(0.0, std::atof(argv[++i]));
        } else if (a == "--measure" && hasValue) {
            settings.measureSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--per-process" && hasValue) {
            settings.perProcess = std::clamp(std::atoi(argv[++i]), 1, 100);
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    if (smoke) {
        cases = {{Kind::All, {6}}};
        settings.perProcess = 3;
        settings.warmSeconds = 0.5;
        settings.measureSeconds = 2;
        settings.readySeconds = 30;
    } else if (cases.empty()) {
        cases = {{Kind::All, {50, 100, 200}}, {Kind::Interest, {250}}, {Kind::Arena, {200}}};
    }
    if (!counts.empty())
        for (auto& [kind, ns] : cases) ns = counts;

    char folder[] = "/tmp/corvane-objects-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    settings.work = folder;
    const Programs programs;
    std::printf(
        "server and bots in separate processes on 127.0.0.1, 30 ticks per second, at most %d bots per "
        "process; warm-up %.1f s, %d s measured per case\n",
        settings.perProcess, settings.warmSeconds, settings.measureSeconds);
    std::fflush(stdout);

    std::vector<Result> results;
    for (const auto& [kind, ns] : cases)
        for (const int n : ns) {
            results.push_back(Run(kind, n, settings, programs));
            Print(results.back());
        }

    // CPU per tick against N, and how it grows (exponent k in CPU ∝ N^k between neighbours).
    for (const Kind kind : {Kind::All, Kind::Interest}) {
        std::vector<const Result*> measured;
        for (const auto& r : results)
            if (r.kind == kind && r.measured && r.cpuMsPerTick > 0) measured.push_back(&r);
        if (measured.size() < 2) continue;
        std::printf("%s: CPU per tick against N:", KindName(kind));
        for (std::size_t i = 0; i < measured.size(); ++i) {
            std::printf(" N=%d %.3f ms", measured[i]->count, measured[i]->cpuMsPerTick);
            if (i > 0)
                std::printf(" (growth N^%.2f)",
                            std::log(measured[i]->cpuMsPerTick / measured[i - 1]->cpuMsPerTick) /
                                std::log(static_cast<double>(measured[i]->count) / measured[i - 1]->count));
            std::printf(i + 1 < measured.size() ? "," : "\n");
        }
    }
    const int update = TransformUpdateBytes();
    std::printf("transform update: %d bytes in the RPC block for 12 raw bytes of changed fields (%.2f x)\n", update,
                update / 12.0);
    const Result* low = Find(results, Kind::Interest, 250);
    const Result* high = Find(results, Kind::Interest, 1000);
    const auto ran = [&results](Kind kind, int count) {
        return std::any_of(results.begin(), results.end(),
                           [&](const Result& r) { return r.kind == kind && r.count == count; });
    };
    if (low && high) {
        std::printf("ratio egress-per-client N=1000/N=250 = %.3f\n",
                    low->egressPerClient > 0 ? high->egressPerClient / low->egressPerClient : 0.0);
        std::printf("ratio cpu-per-player N=1000/N=250 = %.3f\n",
                    low->cpuMsPerPlayer() > 0 ? high->cpuMsPerPlayer() / low->cpuMsPerPlayer() : 0.0);
    } else if (ran(Kind::Interest, 250) && ran(Kind::Interest, 1000)) {
        std::printf(
            "ratio egress-per-client N=1000/N=250, ratio cpu-per-player N=1000/N=250: not measured (a case "
            "did not complete)\n");
    } else if (!smoke) {
        std::printf("ratio egress-per-client N=1000/N=250, ratio cpu-per-player N=1000/N=250: need --interest\n");
    }

    // The targets, for the cases that ran.
    const auto target = [](const char* what, bool met) {
        std::printf("target: %s: %s\n", what, met ? "met" : "NOT met");
    };
    // A case that ran but did not complete misses its target.
    if (ran(Kind::All, 200)) {
        const Result* r = Find(results, Kind::All, 200);
        target("all-see-all N=200 tick p99 <= 10 ms and CPU <= 3 ms per tick",
               r && r->tickP99 <= 10 && r->cpuMsPerTick <= 3);
    }
    if (ran(Kind::All, 400)) {
        const Result* r = Find(results, Kind::All, 400);
        target("all-see-all N=400 tick p99 <= 33 ms", r && r->tickP99 <= 33);
    }
    if (ran(Kind::Interest, 1000))
        target("interest N=1000 tick p99 <= 10 ms, no client dropped",
               high && high->tickP99 <= 10 && high->dropped == 0);
    if (ran(Kind::Interest, 250) && ran(Kind::Interest, 1000)) {
        target("ratio egress-per-client N=1000/N=250 <= 1.2",
               low && high && low->egressPerClient > 0 && high->egressPerClient / low->egressPerClient <= 1.2);
        target("ratio cpu-per-player N=1000/N=250 <= 1.3",
               low && high && low->cpuMsPerPlayer() > 0 && high->cpuMsPerPlayer() / low->cpuMsPerPlayer() <= 1.3);
    }
    if (ran(Kind::Arena, 200)) {
        const Result* r = Find(results, Kind::Arena, 200);
        target("arena with 200 external bots tick p99 <= 10 ms, no client dropped",
               r && r->tickP99 <= 10 && r->dropped == 0);
    }

    bool complete = true;
    for (const auto& r : results) complete = complete && r.measured && r.problem.empty();
    if (keep) {
        std::printf("the programs' output is in %s\n", folder);
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    if (smoke) {
        const Result& r = results.front();
        const bool ok = complete && r.dropped == 0 && r.clientsAtEnd == static_cast<std::uint64_t>(r.count) &&
                        r.egressPerClient > 0 && r.cpuMsPerTick > 0;
        std::printf("%s\n", ok ? "the harness measured the server" : "the harness did NOT measure the server");
        return ok ? 0 : 1;
    }
    return complete ? 0 : 1;
}
