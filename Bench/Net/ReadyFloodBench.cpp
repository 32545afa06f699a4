// Ready-message flood: a dedicated server (ServerRunner with player objects, in a child process
// so that its memory and tick times are its own) with 50 playing clients, one of which sends
// SetReadyMessage about 2000 times a second for 10 s (about 40 KB). Prints the server's RSS
// growth over the flood, its tick-time percentiles during it, what it handled and whether the
// flooder is still connected (it is over the default message budget, so after 5 s it is not),
// and checks the targets (RSS growth <= 16 MB, tick p99 <= 20 ms). A program,
// not a test:   corvane-ready-flood-bench [--quick]
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Apps/Bots/Bot.h"
#include "Apps/Server/LogTally.h"
#include "Apps/Server/Percentile.h"
#include "Apps/Server/ServerRunner.h"
#include "Bench/Support/ProcessMemory.h"
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

using namespace Corvane;

namespace {

constexpr int Clients = 50;
constexpr int ReadyPerFrame = 20;  // at 100 frames a second: about 2000 a second, 40 KB in 10 s

// Crosses the pipe as raw bytes, which works because parent and child are the same program image
// after fork. Keep it free of pointers, strings and other owning members. It is also small enough
// for the pipe to hold whole, so the child can write it and exit before the parent reads.
struct Report {
    long rssBeforeKb = 0;
    long rssAfterKb = 0;
    double tickP50 = 0;
    double tickP99 = 0;
    std::uint64_t messagesIn = 0;
    std::uint64_t bytesOut = 0;
    // These last two are snapshots taken when the measurement ends; messagesIn and bytesOut are
    // differences since 'M'.
    std::uint64_t clients = 0;
    std::uint64_t spawned = 0;
};

// The child: serves; 'M' starts the measurement, 'S' ends it and reports.
[[noreturn]] void Serve(int commands, int replies) {
    Apps::LogTally log(false, false);
    Apps::ServerOptions options;
    options.port = 0;
    options.logConnections = false;
    options.discovery = false;
    options.botPlayers = true;
    Apps::ServerRunner server(options);
    std::string error;
    // _exit skips the exit handlers and stdio buffers inherited from the parent. The parent's read
    // of the port then meets end of file and main gives up.
    if (!server.Start(error)) _exit(1);
    const std::uint16_t port = server.port();
    if (write(replies, &port, sizeof(port)) != sizeof(port)) _exit(1);
    Report report;
    std::uint64_t inBefore = 0, outBefore = 0;
    for (;;) {
        const auto frameStart = std::chrono::steady_clock::now();
        server.Frame();
        // The zero timeout keeps the tick loop from ever waiting for a command; one that arrives
        // is picked up after the current frame.
        pollfd pending{commands, POLLIN, 0};
        if (poll(&pending, 1, 0) > 0) {
            char command = 0;
            // A closed pipe also makes poll return, and the read then yields 0 bytes, so the child
            // leaves the loop even if the parent never sent 'S'.
            if (read(commands, &command, 1) != 1) break;
            if (command == 'M') {
                server.ResetFigures();
                report.rssBeforeKb = Bench::ResidentKb();
                // The counters are read after ResetFigures, so the differences taken at the end
                // hold whether or not the reset clears them.
                inBefore = server.messagesIn();
                outBefore = server.traffic().bytesOut;
            } else if (command == 'S') {
                break;
            }
        }
        std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(10));
    }
    // Memory is sampled before the percentiles are computed and before Stop, so neither their
    // working memory nor the teardown shows up in the growth.
    report.rssAfterKb = Bench::ResidentKb();
    report.tickP50 = Apps::Percentile(server.allTickTimes(), 0.5);
    report.tickP99 = Apps::Percentile(server.allTickTimes(), 0.99);
    report.messagesIn = server.messagesIn() - inBefore;
    report.bytesOut = server.traffic().bytesOut - outBefore;
    report.clients = server.clients();
    report.spawned = server.spawnedObjects();
    server.Stop();
    if (write(replies, &report, sizeof(report)) != sizeof(report)) _exit(1);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    double floodSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            // Shorter than the 5 s the message budget needs to act, so a quick run can end with
            // the flooder still connected.
            floodSeconds = 3;
        } else {
            std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            return 2;
        }
    }
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return 1;
    // Forking before the framework boots and the bots exist keeps their memory out of the child's
    // RSS.
    const pid_t child = fork();
    if (child == 0) {
        // Each side closes the ends it does not use; an extra open write end would keep the other
        // side from ever seeing end of file.
        close(toChild[1]);
        close(fromChild[0]);
        Serve(toChild[0], fromChild[1]);
    }
    close(toChild[0]);
    close(fromChild[1]);
    std::uint16_t port = 0;
    // Blocks until the server has started and sent its port.
    if (read(fromChild[0], &port, sizeof(port)) != sizeof(port) || port == 0) return 1;

    Apps::LogTally log(false, false);
    Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Engine::Time::UseManualClock(false);
    FrameworkBoot::Boot();
    std::vector<std::unique_ptr<Bots::Bot>> bots;
    for (int i = 0; i < Clients; ++i) {
        bots.push_back(std::make_unique<Bots::Bot>(i, 30));
        bots.back()->Connect("127.0.0.1", port);
    }
    using Clock = std::chrono::steady_clock;
    // Counts calls to Send, not messages the server handled; it stops rising once bot 0 has no
    // connection.
    std::uint64_t sent = 0;
    const auto frame = [&](bool flood) {
        const auto start = Clock::now();
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        if (flood && bots[0]->connection())
            for (int i = 0; i < ReadyPerFrame; ++i, ++sent)
                bots[0]->connection()->Send(Net::SetReadyMessage(), Net::Channel::Reliable);
        const double now = Engine::Time::unscaledTimeAsDouble();
        for (auto& bot : bots) bot->AfterUpdate(now);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10));
    };
    const auto allReady = [&] {
        for (const auto& bot : bots)
            if (!bot->ready()) return false;
        return true;
    };
    // Running out of time is not an error here: the check before 'M' decides, and it also catches
    // a bot that dropped out during the warm-up.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!allReady() && Clock::now() < deadline) frame(false);
    const auto warmEnd = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < warmEnd) frame(false);
    bool ok = allReady() && write(toChild[1], "M", 1) == 1;
    const auto floodEnd = Clock::now() + std::chrono::duration<double>(floodSeconds);
    while (ok && Clock::now() < floodEnd) frame(true);
    // Must be read before the Disconnect calls below.
    const bool flooderConnected = ok && bots[0]->disconnects() == 0;
    ok = ok && write(toChild[1], "S", 1) == 1;
    Report report;
    // About 200 ms of frames without flooding keep the other bots serviced while the child
    // finishes its report.
    for (int i = 0; i < 20; ++i) frame(false);
    ok = ok && read(fromChild[0], &report, sizeof(report)) == sizeof(report);
    for (auto& bot : bots) bot->Disconnect();
    // If the run failed before 'S', this close is what ends the child's loop, so it has to come
    // before waitpid.
    close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    bots.clear();
    Engine::FrameLoop::RunFrame();
    FrameworkBoot::Shutdown();
    if (!ok) {
        std::printf("the flood did not run (clients not ready or the server failed)\n");
        return 1;
    }
    // Negative if the server's RSS shrank, which also meets the target. For example, 20480 KB
    // before and 28672 KB after give 8.0 MB.
    const double growthMb = static_cast<double>(report.rssAfterKb - report.rssBeforeKb) / 1024.0;
    std::printf("ready flood: %llu SetReadyMessage in %.0f s from 1 of %d clients (%llu objects spawned)\n",
                static_cast<unsigned long long>(sent), floodSeconds, Clients,
                static_cast<unsigned long long>(report.spawned));
    std::printf("  server: messages handled %llu, bytes out %.1f KB, RSS %.1f -> %.1f MB (growth %.1f MB)\n",
                static_cast<unsigned long long>(report.messagesIn), static_cast<double>(report.bytesOut) / 1024.0,
                static_cast<double>(report.rssBeforeKb) / 1024.0, static_cast<double>(report.rssAfterKb) / 1024.0,
                growthMb);
    std::printf("  tick p50 %.3f ms p99 %.3f ms, clients %llu, flooder still connected: %s\n", report.tickP50,
                report.tickP99, static_cast<unsigned long long>(report.clients), flooderConnected ? "yes" : "no");
    // Both limits are inclusive. A missed target is only printed: the exit code stays 0, while 1
    // means the run itself failed.
    const bool met = growthMb <= 16.0 && report.tickP99 <= 20.0;
    std::printf("target: RSS growth <= 16 MB and tick p99 <= 20 ms: %s\n", met ? "met" : "NOT met");
    return 0;
}
