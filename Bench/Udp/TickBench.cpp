#include "TickBench.h"

#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <corvane/udp/Client.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Server.h>

namespace Corvane::Bench {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double TICK_RATE = 30;
constexpr std::size_t INPUT_BYTES = 40;
constexpr std::size_t STATE_SMALL_BYTES = 200;
constexpr std::size_t STATE_LARGE_BYTES = 900;
constexpr std::size_t SNAPSHOT_BYTES = 100;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The child: `clients` clients that connect, send a small reliable input every tick and read
// everything, until the parent closes `control` (or a minute passed).
[[noreturn]] void RunClients(int clients, std::uint16_t port, int control) {
    Udp::Log::Info = nullptr;
    Udp::Log::Warn = nullptr;
    std::vector<std::unique_ptr<Udp::Client>> all;
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_unique<Udp::Client>(Udp::Setting(), [] {}, [](Udp::DisconnectReason) {},
                                                    [](Udp::ByteSegment, Udp::Channel) {}));
        all.back()->Connect("127.0.0.1", port);
    }
    const std::vector<std::uint8_t> input(INPUT_BYTES, 0x42);
    const auto start = SteadyClock::now();
    auto nextInput = start;
    for (;;) {
        pollfd descriptor{control, POLLIN, 0};
        if (::poll(&descriptor, 1, 0) > 0 || SteadyClock::now() - start > std::chrono::minutes(1)) break;
        const bool sendInput = SteadyClock::now() >= nextInput;
        if (sendInput) nextInput += std::chrono::microseconds(int(1e6 / TICK_RATE));
        for (auto& client : all) {
            client->EarlyUpdate();
            if (sendInput && client->GetState() == Udp::State::Connected) {
                client->Send(input, Udp::Channel::Reliable);
            }
            client->AfterUpdate();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    _exit(0);
}

struct TickFigures {
    bool complete = false;
    double cpuMsMean = 0;
    double cpuMsP50 = 0;
    double cpuMsP99 = 0;
    double sendCallsPerTick = 0;
    double datagramsPerTick = 0;
    double reliableDatagramsPerFlush = 0;  // datagrams of the sessions' flushes, per flush
    double fewestPerFlush = 0;             // the fewest those bytes fit in, per flush
};

TickFigures MeasureServer(int clients, double seconds, bool batch) {
    TickFigures figures;
    Udp::Setting setting;
    setting.sendBatch = batch;
    setting.maxConnections = clients + 10;
    // Every client's input, acknowledgements and pings of a tick are read in that tick.
    setting.receiveBudget = 16 * clients + 1024;
    Udp::Server server(setting, {}, {}, {});
    server.Connect("127.0.0.1", 0);
    const std::uint16_t port = server.GetPort();

    int control[2];
    if (::pipe(control) != 0) return figures;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(control[1]);
        RunClients(clients, port, control[0]);
    }
    ::close(control[0]);

    const auto tick = std::chrono::microseconds(int(1e6 / TICK_RATE));
    const auto connectDeadline = SteadyClock::now() + std::chrono::seconds(30);
    while (server.ConnectionCount() < std::size_t(clients) && SteadyClock::now() < connectDeadline) {
        server.EarlyUpdate();
        server.AfterUpdate();
        server.Wait(5);
    }
    const std::vector<std::uint8_t> small(STATE_SMALL_BYTES, 1), large(STATE_LARGE_BYTES, 2),
        snapshot(SNAPSHOT_BYTES, 3);
    std::vector<double> cpu;
    std::uint64_t sendCalls = 0, datagrams = 0, flushDatagrams = 0, fewest = 0, flushes = 0;
    const std::uint32_t unit = std::uint32_t(setting.maxTransferUnit - Udp::Helper::METADATA_BYTES);
    if (server.ConnectionCount() == std::size_t(clients)) {
        const std::vector<std::int32_t> ids = server.ConnectionIds();
        std::vector<std::uint64_t> bytesBefore(ids.size()), datagramsBefore(ids.size());
        auto next = SteadyClock::now();
        const auto end = next + std::chrono::microseconds(std::int64_t(seconds * 1e6));
        while (SteadyClock::now() < end) {
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const Udp::Connection* connection = server.GetConnection(ids[i]);
                if (connection == nullptr || !connection->peer) continue;
                bytesBefore[i] = connection->peer->GetProtocol().sentBytes;
                datagramsBefore[i] = connection->peer->GetProtocol().sentDatagrams;
            }
            const Udp::Server::Statistics before = server.GetStatistics();
            const double start = ThreadCpuMs();
            server.EarlyUpdate();
            for (const std::int32_t id : ids) {
                server.Send(id, small, Udp::Channel::Reliable);
                server.Send(id, large, Udp::Channel::Reliable);
                server.Send(id, snapshot, Udp::Channel::Unreliable);
            }
            server.AfterUpdate();
            cpu.push_back(ThreadCpuMs() - start);
            const Udp::Server::Statistics& after = server.GetStatistics();
            sendCalls += after.sendCalls - before.sendCalls;
            datagrams += after.datagramsSent - before.datagramsSent;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const Udp::Connection* connection = server.GetConnection(ids[i]);
                if (connection == nullptr || !connection->peer) continue;
                const std::uint64_t bytes = connection->peer->GetProtocol().sentBytes - bytesBefore[i];
                const std::uint64_t sent = connection->peer->GetProtocol().sentDatagrams - datagramsBefore[i];
                if (sent == 0) continue;
                ++flushes;
                flushDatagrams += sent;
                fewest += (bytes + unit - 1) / unit;
            }
            next += tick;
            std::this_thread::sleep_until(next);
        }
        figures.complete = server.ConnectionCount() == std::size_t(clients);
    }
    ::close(control[1]);
    ::waitpid(child, nullptr, 0);
    if (cpu.empty()) return figures;
    std::vector<double> sorted = cpu;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (const double ms : cpu) total += ms;
    const double ticks = double(cpu.size());
    figures.cpuMsMean = total / ticks;
    figures.cpuMsP50 = sorted[sorted.size() / 2];
    figures.cpuMsP99 = sorted[std::min(sorted.size() - 1, std::size_t(double(sorted.size()) * 0.99))];
    figures.sendCallsPerTick = double(sendCalls) / ticks;
    figures.datagramsPerTick = double(datagrams) / ticks;
    figures.reliableDatagramsPerFlush = flushes ? double(flushDatagrams) / double(flushes) : 0;
    figures.fewestPerFlush = flushes ? double(fewest) / double(flushes) : 0;
    return figures;
}

void Print(int clients, const char* mode, const TickFigures& f) {
    std::printf(
        "tick clients=%d send=%s cpu_ms_mean=%.3f cpu_ms_p50=%.3f cpu_ms_p99=%.3f send_calls_per_tick=%.1f "
        "datagrams_per_tick=%.1f reliable_datagrams_per_flush=%.3f fewest_per_flush=%.3f%s\n",
        clients, mode, f.cpuMsMean, f.cpuMsP50, f.cpuMsP99, f.sendCallsPerTick, f.datagramsPerTick,
        f.reliableDatagramsPerFlush, f.fewestPerFlush, f.complete ? "" : " (clients lost)");
}

}  // namespace

int RunTickBench(const std::vector<int>& clientCounts, double seconds) {
    Udp::Log::Info = nullptr;
    Udp::Log::Warn = nullptr;
    int failures = 0;
    for (const int clients : clientCounts) {
        const TickFigures single = MeasureServer(clients, seconds, false);
        Print(clients, "per-datagram", single);
        const TickFigures batched = MeasureServer(clients, seconds, true);
        Print(clients, "batched", batched);
        if (!single.complete || !batched.complete) ++failures;
        if (single.sendCallsPerTick > 0 && single.cpuMsMean > 0) {
            std::printf("ratio send-calls-per-tick batched/per-datagram N=%d: %.4f\n", clients,
                        batched.sendCallsPerTick / single.sendCallsPerTick);
            std::printf("ratio server-cpu-per-tick batched/per-datagram N=%d: %.3f\n", clients,
                        batched.cpuMsMean / single.cpuMsMean);
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace Corvane::Bench
