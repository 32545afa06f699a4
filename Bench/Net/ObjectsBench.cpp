// Scale benchmark of networked objects: a dedicated server (ServerRunner with the bot player
// template, in a child process so that its CPU time is its own) and N playing bots on loopback
// (N = 50, 100, 200; 400 with --large). Every bot owns one player object whose network
// transform moves continuously and is sent every 100 ms, and pings the server twice a second
// (echoed to every client); the server ticks at 30 Hz and everyone sees everyone. Per N it
// prints the server's CPU per tick and the tick-time percentiles, the bytes per second per
// client in and out, and the same with dirty masks switched off (every object's full state at
// every tick); then the wire bytes of one transform update against the raw bytes of its changed
// fields, and the ratios
//     ratio bytes dirty/full = x              (N = 200, bytes out per client)
//     ratio per-update-cost N=200/N=50 = x    (server CPU per tick / (updates × observers))
// A program, not a test.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Apps/Bots/BotPlayer.h"
#include "Apps/Bots/PlayerBot.h"
#include "Apps/Server/LogTally.h"
#include "Apps/Server/Percentile.h"
#include "Apps/Server/ServerRunner.h"
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/StreamExtensions.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

using namespace Corvane;

namespace {

struct Report {
    double cpuMsPerTick = 0;
    double tickP50 = 0;
    double tickP99 = 0;
    double seconds = 0;
    std::uint64_t ticks = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t objects = 0;
    std::uint64_t ready = 0;
    std::uint64_t pings = 0;
};

// The child: serves until told to measure ('M'), measures until told to stop ('S'), reports.
[[noreturn]] void Serve(int commands, int replies, int count) {
    Apps::LogTally log(false, false);
    Apps::ServerOptions options;
    options.port = 0;
    options.tickRate = 30;
    options.maxConnections = static_cast<std::uint32_t>(count) + 10;
    options.logConnections = false;
    options.botPlayers = true;
    options.discovery = false;
    Apps::ServerRunner server(options);
    std::string error;
    if (!server.Start(error)) _exit(1);
    const std::uint16_t port = server.port();
    if (write(replies, &port, sizeof(port)) != sizeof(port)) _exit(1);
    using Clock = std::chrono::steady_clock;
    auto measureStart = Clock::now();
    std::uint64_t bytesIn = 0, bytesOut = 0, pings = 0;
    for (;;) {
        const auto frameStart = Clock::now();
        server.Frame();
        pollfd pending{commands, POLLIN, 0};
        if (poll(&pending, 1, 0) > 0) {
            char command = 0;
            if (read(commands, &command, 1) != 1) break;
            if (command == 'M') {
                server.ResetFigures();
                bytesIn = server.traffic().bytesIn;
                bytesOut = server.traffic().bytesOut;
                pings = Bots::BotPlayer::pingsReceived;
                measureStart = Clock::now();
            } else if (command == 'S') {
                break;
            }
        }
        std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(10));
    }
    Report report;
    report.seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
    report.ticks = server.ticks();
    report.cpuMsPerTick = report.ticks ? server.cpuSeconds() * 1000.0 / static_cast<double>(report.ticks) : 0;
    report.tickP50 = Apps::Percentile(server.allTickTimes(), 0.5);
    report.tickP99 = Apps::Percentile(server.allTickTimes(), 0.99);
    report.bytesIn = server.traffic().bytesIn - bytesIn;
    report.bytesOut = server.traffic().bytesOut - bytesOut;
    report.objects = server.spawnedObjects();
    report.ready = server.readyClients();
    report.pings = Bots::BotPlayer::pingsReceived - pings;
    server.Stop();
    if (write(replies, &report, sizeof(report)) != sizeof(report)) _exit(1);
    _exit(0);
}

bool Measure(int count, double warmSeconds, double measureSeconds, Report& report) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        Serve(toChild[0], fromChild[1], count);
    }
    close(toChild[0]);
    close(fromChild[1]);
    std::uint16_t port = 0;
    bool ok = read(fromChild[0], &port, sizeof(port)) == sizeof(port) && port != 0;
    if (ok) {
        std::vector<std::unique_ptr<Bots::PlayerBot>> bots;
        for (int i = 0; i < count; ++i)
            bots.push_back(std::make_unique<Bots::PlayerBot>(i, 30, 0x9E3779B97F4A7C15ull * (i + 1)));
        using Clock = std::chrono::steady_clock;
        std::size_t started = 0;
        auto frame = [&] {
            const auto start = Clock::now();
            for (int i = 0; i < 50 && started < bots.size(); ++i) bots[started++]->Connect("127.0.0.1", port);
            for (auto& bot : bots) bot->EarlyUpdate();
            Engine::FrameLoop::RunFrame();
            for (auto& bot : bots) bot->AfterUpdate();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10));
        };
        auto allSeeAll = [&] {
            for (const auto& bot : bots)
                if (!bot->ready() || bot->objects() < static_cast<std::size_t>(count)) return false;
            return true;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!allSeeAll() && Clock::now() < deadline) frame();
        const auto warmEnd = Clock::now() + std::chrono::duration<double>(warmSeconds);
        while (Clock::now() < warmEnd) frame();
        ok = write(toChild[1], "M", 1) == 1;
        const auto measureEnd = Clock::now() + std::chrono::duration<double>(measureSeconds);
        while (ok && Clock::now() < measureEnd) frame();
        ok = ok && write(toChild[1], "S", 1) == 1;
        for (int i = 0; i < 20; ++i) frame();  // the bots keep answering while the child reports
        ok = ok && read(fromChild[0], &report, sizeof(report)) == sizeof(report);
        for (auto& bot : bots) bot->Disconnect();
        for (int i = 0; i < 3; ++i) frame();
    }
    close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Engine::FrameLoop::RunFrame();  // frees the bots' scene objects
    return ok;
}

// The bytes one relayed transform update adds to a client's RPC block: a ClientRpcMessage body
// carrying (position present, rotation and scale absent). The changed fields are 12 raw bytes.
int TransformUpdateBytes() {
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

}  // namespace

int main(int argc, char** argv) {
    double warm = 2, measure = 5;
    std::vector<int> counts{50, 100, 200};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            warm = 1;
            measure = 3;
        } else if (std::strcmp(argv[i], "--large") == 0) {
            counts.push_back(400);
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--large]\n", argv[0]);
            return 2;
        }
    }
    Apps::LogTally log(false, false);
    Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Engine::Time::UseManualClock(false);
    FrameworkBoot::Boot();
    Bots::BotPlayer::Register();

    std::vector<Report> dirty, full;
    for (int count : counts) {
        for (const bool fullState : {false, true}) {
            Net::NetworkObject::sendFullState = fullState;  // the child inherits it
            Report report;
            if (!Measure(count, warm, measure, report)) {
                std::fprintf(stderr, "N=%d: the run failed\n", count);
                return 1;
            }
            (fullState ? full : dirty).push_back(report);
            std::printf(
                "N=%-3d %-5s objects %llu ready %llu | server CPU %.3f ms per tick | tick p50 %.3f ms p99 %.3f ms | "
                "per client in %.0f B/s out %.0f B/s | server RPCs %.0f/s\n",
                count, fullState ? "full" : "dirty", static_cast<unsigned long long>(report.objects),
                static_cast<unsigned long long>(report.ready), report.cpuMsPerTick, report.tickP50, report.tickP99,
                static_cast<double>(report.bytesIn) / report.seconds / count,
                static_cast<double>(report.bytesOut) / report.seconds / count,
                static_cast<double>(report.pings) / report.seconds);
            std::fflush(stdout);
        }
    }
    Net::NetworkObject::sendFullState = false;
    const int update = TransformUpdateBytes();
    std::printf("transform update: %d bytes in the RPC block for 12 raw bytes of changed fields (%.2f x)\n", update,
                update / 12.0);
    const std::size_t last = counts.size() - 1;
    const int n200 = counts[std::min<std::size_t>(2, last)];
    const std::size_t i200 = std::min<std::size_t>(2, last);
    std::printf("ratio bytes dirty/full = %.3f\n",
                full[i200].bytesOut ? static_cast<double>(dirty[i200].bytesOut) / dirty[i200].seconds /
                                          (static_cast<double>(full[i200].bytesOut) / full[i200].seconds)
                                    : 0.0);
    const auto perUpdate = [&](std::size_t i) {
        const double n = counts[i];
        return dirty[i].cpuMsPerTick / (n * n);
    };
    std::printf("ratio per-update-cost N=%d/N=50 = %.3f\n", n200,
                perUpdate(0) > 0 ? perUpdate(i200) / perUpdate(0) : 0);
    std::printf("target: N=%d tick p99 <= 20 ms: %s\n", n200, dirty[i200].tickP99 <= 20 ? "met" : "NOT met");
    FrameworkBoot::Shutdown();
    return 0;
}
