// Session benchmark: a dedicated server (ServerRunner, in a child process so that its CPU time
// and memory are its own) with N = 1, 100 and 1000 connected, ready bots on loopback at tick
// rate 30. Per N it prints the server's CPU per tick (and per client), the tick time
// percentiles, the bytes per second per client and the resident memory per connection, then
// the ratio of the per-client tick cost at N = 1000 to that at N = 100 (1.0: cost grows
// linearly with the clients). A program, not a test.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Apps/Bots/BotSwarm.h"
#include "Apps/Server/LogTally.h"
#include "Apps/Server/Percentile.h"
#include "Apps/Server/ServerRunner.h"
#include "Bench/Support/ProcessMemory.h"
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

using namespace Corvane;

namespace {

// The result of one run, filled in by the child and sent through a pipe as raw bytes. Both ends
// are the same program after a fork, so the layout matches; keep the fields plain values, since a
// pointer or string would mean nothing in the parent.
struct Report {
    double cpuMsPerTick = 0;
    double tickP50 = 0;
    double tickP99 = 0;
    double seconds = 0;
    std::uint64_t ticks = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    long rssBaseKb = 0;
    long rssLoadedKb = 0;
    std::uint64_t clients = 0;
    std::uint64_t ready = 0;
    std::uint64_t sessionBytes = 0;
};

// The child: serves until told to measure ('M'), measures until told to stop ('S'), reports.
[[noreturn]] void Serve(int commands, int replies, int count) {
    Apps::LogTally log(false, false);
    Apps::ServerOptions options;
    // Port 0 lets the system pick a free port, so runs can't collide with each other or with a
    // running server; the real one is read back after Start.
    options.port = 0;
    options.tickRate = 30;
    // Ten slots above the bot count, e.g. 1010 for N = 1000.
    options.maxConnections = static_cast<std::uint32_t>(count) + 10;
    options.logConnections = false;
    options.discovery = false;  // measured as a server alone
    Apps::ServerRunner server(options);
    std::string error;
    if (!server.Start(error)) _exit(1);
    Report report;
    // Taken with the server up but before a bot can know the port, so the later difference covers
    // what the connections add.
    report.rssBaseKb = Bench::ResidentKb();
    const std::uint16_t port = server.port();
    // Also the ready signal: the parent blocks on this read before it creates any bots.
    if (write(replies, &port, sizeof(port)) != sizeof(port)) _exit(1);
    using Clock = std::chrono::steady_clock;
    auto measureStart = Clock::now();
    std::uint64_t bytesIn = 0, bytesOut = 0;
    for (;;) {
        const auto frameStart = Clock::now();
        server.Frame();
        // A zero timeout only looks for a command, so waiting for one never delays the server's
        // frames.
        pollfd pending{commands, POLLIN, 0};
        if (poll(&pending, 1, 0) > 0) {
            char command = 0;
            // A read of 0 bytes means the parent closed its end, which ends the loop just as 'S'
            // does.
            if (read(commands, &command, 1) != 1) break;
            if (command == 'M') {
                // Everything before 'M', connecting and warming up, is kept out of the result: the
                // figures restart here, and the traffic counters are noted for subtraction at the
                // end.
                server.ResetFigures();
                report.rssLoadedKb = Bench::ResidentKb();
                report.sessionBytes = server.sessionBytes();
                bytesIn = server.traffic().bytesIn;
                bytesOut = server.traffic().bytesOut;
                measureStart = Clock::now();
            } else if (command == 'S') {
                break;
            }
        }
        // Counted from the start of the frame, so the work is part of the 10 ms; a frame that
        // overruns is followed by the next at once.
        std::this_thread::sleep_until(frameStart + std::chrono::milliseconds(10));
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
    report.ticks = server.ticks();
    // For example, 0.36 CPU seconds over 180 ticks gives 2 ms per tick; with no ticks the result
    // is 0 instead of a division by zero.
    report.cpuMsPerTick = report.ticks ? server.cpuSeconds() * 1000.0 / static_cast<double>(report.ticks) : 0;
    report.tickP50 = Apps::Percentile(server.allTickTimes(), 0.5);
    report.tickP99 = Apps::Percentile(server.allTickTimes(), 0.99);
    report.bytesIn = server.traffic().bytesIn - bytesIn;
    report.bytesOut = server.traffic().bytesOut - bytesOut;
    report.clients = server.clients();
    report.ready = server.readyClients();
    server.Stop();
    if (write(replies, &report, sizeof(report)) != sizeof(report)) _exit(1);
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent by fork.
    _exit(0);
}

bool Measure(int count, double warmSeconds, double measureSeconds, Report& report) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    // The fork comes before the swarm is built, so the bots' memory and CPU time stay in the
    // parent.
    const pid_t child = fork();
    if (child == 0) {
        close(toChild[1]);
        close(fromChild[0]);
        Serve(toChild[0], fromChild[1], count);
    }
    // With the parent's copy of the write end closed too, a child that dies makes the reads below
    // return 0 instead of blocking.
    close(toChild[0]);
    close(fromChild[1]);
    std::uint16_t port = 0;
    bool ok = read(fromChild[0], &port, sizeof(port)) == sizeof(port) && port != 0;
    if (ok) {
        Bots::BotSwarm swarm(count, 30, "127.0.0.1", port, 100);
        using Clock = std::chrono::steady_clock;
        // Bounds the wait for the bots; after 30 seconds the run goes on with those that are
        // ready, and the printed ready count shows how many.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        auto frame = [&] {
            const auto start = Clock::now();
            swarm.Frame();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10));
        };
        while (swarm.figures().ready < static_cast<std::size_t>(count) && Clock::now() < deadline) frame();
        const auto warmEnd = Clock::now() + std::chrono::duration<double>(warmSeconds);
        while (Clock::now() < warmEnd) frame();
        ok = write(toChild[1], "M", 1) == 1;
        const auto measureEnd = Clock::now() + std::chrono::duration<double>(measureSeconds);
        while (ok && Clock::now() < measureEnd) frame();
        ok = ok && write(toChild[1], "S", 1) == 1;
        // The bots keep answering while the child finishes its report.
        for (int i = 0; i < 20; ++i) frame();
        // The bots disconnect only after the report has arrived, so its client counts are those of
        // the loaded server.
        ok = ok && read(fromChild[0], &report, sizeof(report)) == sizeof(report);
        swarm.Disconnect();
    }
    // Must precede waitpid: if the run failed early, this end of file is what makes the child
    // leave its loop.
    close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Engine::FrameLoop::RunFrame();  // frees the bots' scene objects
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    double warm = 2, measure = 6;
    // The ratio and the targets at the end pick reports by position: index 1 must stay N = 100 and
    // index 2 N = 1000.
    std::vector<int> counts{1, 100, 1000};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            warm = 1;
            measure = 3;
        } else {
            std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            return 2;
        }
    }
    Apps::LogTally log(false, false);
    Net::NetworkGenerator::RuntimeInitializeOnLoad();
    Engine::Time::UseManualClock(false);
    FrameworkBoot::Boot();

    std::vector<Report> reports;
    for (int count : counts) {
        Report report;
        if (!Measure(count, warm, measure, report)) {
            std::fprintf(stderr, "N=%d: the run failed\n", count);
            return 1;
        }
        reports.push_back(report);
        const double perClientUs = report.cpuMsPerTick * 1000.0 / count;
        std::printf(
            "N=%-4d clients %llu ready %llu | server CPU %.3f ms per tick (%.2f us per client) | tick p50 %.3f ms p99 "
            "%.3f ms | per client in %.0f B/s out %.0f B/s | RSS %.1f KB per connection (UDP sessions %.1f KB)\n",
            count, static_cast<unsigned long long>(report.clients), static_cast<unsigned long long>(report.ready),
            report.cpuMsPerTick, perClientUs, report.tickP50, report.tickP99,
            static_cast<double>(report.bytesIn) / report.seconds / count,
            static_cast<double>(report.bytesOut) / report.seconds / count,
            static_cast<double>(report.rssLoadedKb - report.rssBaseKb) / count,
            static_cast<double>(report.sessionBytes) / 1024.0 / count);
        // Shows each line as soon as its run is over and leaves no buffered text for the next fork
        // to copy.
        std::fflush(stdout);
    }
    // For example, 2 ms at N = 100 is 0.02 per client and 25 ms at N = 1000 is 0.025, a ratio of
    // 1.25: each client costs a quarter more in the larger crowd.
    const double per100 = reports[1].cpuMsPerTick / 100.0;
    const double per1000 = reports[2].cpuMsPerTick / 1000.0;
    std::printf("ratio tick-cost-per-client N=1000/N=100 = %.3f\n", per100 > 0 ? per1000 / per100 : 0.0);
    std::printf("target: N=1000 tick p99 <= 10 ms: %s; RSS per connection <= 64 KB: %s\n",
                reports[2].tickP99 <= 10 ? "met" : "NOT met",
                (reports[2].rssLoadedKb - reports[2].rssBaseKb) / 1000.0 <= 64 ? "met" : "NOT met");
    FrameworkBoot::Shutdown();
    return 0;
}
