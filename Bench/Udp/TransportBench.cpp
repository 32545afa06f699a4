// Transport benchmark: Corvane's reliable UDP against ENet, with raw UDP as the ceiling, all
// through the same lossy loopback relay in one run. Prints one "ratio ..." line per scenario
// and figure, plus the raw figures behind them.
//
// Method, identical for every transport:
// - sender and receiver run on two threads, as on two machines; the sender's loop turn is
//   receive half, top up, send half, the receiver's is receive, deliver, send; a turn with
//   nothing to do waits on that side's socket for up to 1 ms (each transport's own wait:
//   Corvane's Client/Server Wait, ENet and raw UDP a poll on their socket), so waiting on a
//   window costs no CPU and a datagram is handled as soon as it arrives;
// - the relay (its own thread, 127.0.0.1 only) drops datagrams with the scenario's loss in
//   both directions and delays each direction by half the round trip, with a uniform jitter
//   of a tenth of that one-way delay that keeps each direction in order (seeded, so every
//   transport sees the same draws; --reorder lets jitter reorder datagrams too);
// - bulk_clean is plain loopback with no relay: the sender talks to the receiver directly;
// - bulk: 1 KB reliable messages, at most BULK_IN_FLIGHT sent but not yet delivered (the
//   application's own back-pressure, which keeps every transport's queues bounded; the
//   bulk_direct_256k case allows 256, a 256 KiB backlog), for a fixed time after the connection is up; throughput is delivered bytes per second, CPU is
//   the CPU time of both ends' threads (relay excluded) per delivered MB;
// - latency: 100-byte reliable messages at 30 Hz; delivery latency is receive time minus send
//   time, messages sent in the first second (handshake, round-trip estimation) not counted;
// - Corvane runs twice: with its default timing and with the low-latency send mode
//   (corvane_lowlatency);
// - raw UDP sends as fast as its socket takes datagrams, with no reliability, so its
//   throughput is what the relay path carries and its latency is the path's own.
#include <CLI/CLI.hpp>

#include <time.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CorvanePair.h"
#include "EnetPair.h"
#include "HardeningBench.h"
#include "IdleBench.h"
#include "TickBench.h"
#include "LossyRelay.h"
#include "RawPair.h"

namespace {

using Corvane::Bench::TransportPair;
using Corvane::UdpTool::LossyRelay;
using Corvane::UdpTool::RelaySetting;
using Clock = std::chrono::steady_clock;

constexpr size_t BULK_MESSAGE_BYTES = 1024;
// Corvane's peer gives up when more than 10000 segments are buffered on one side (sent but not
// acknowledged plus queued); 4000 undelivered messages keep the sender well below that while
// still filling a 4096-segment window, and are far more than ENet's 64 KB window can use.
constexpr uint64_t BULK_IN_FLIGHT = 4000;
constexpr size_t LATENCY_MESSAGE_BYTES = 100;
constexpr double LATENCY_HZ = 30.0;
constexpr double LATENCY_WARMUP_SECONDS = 1.0;
constexpr double LATENCY_DRAIN_SECONDS = 1.5;
constexpr double CONNECT_LIMIT_SECONDS = 10.0;
constexpr uint32_t IDLE_WAIT_MS = 1;

struct Scenario {
    std::string name;
    double lossPercent;
    double roundTripMs;
    bool direct = false;                  // plain loopback, no relay in between
    uint64_t inFlight = BULK_IN_FLIGHT;  // bulk: messages sent and not yet delivered, at most
};

struct BulkResult {
    bool ok = false;
    double megabytesPerSecond = 0;
    double cpuSecondsPerMegabyte = 0;
    double megabytes = 0;
    std::string problems;
    std::string details;
};

struct LatencyResult {
    bool ok = false;
    uint64_t bytes = 0;  // both ends, when the transport counts them
    double p50Ms = 0;
    double p99Ms = 0;
    size_t samples = 0;
    size_t sent = 0;
    std::string problems;
    std::string details;
};

using Factory = std::function<std::unique_ptr<TransportPair>()>;

double ThreadCpuSeconds() {
    timespec value{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &value);
    return double(value.tv_sec) + double(value.tv_nsec) * 1e-9;
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void Store64(uint8_t* p, uint64_t value) { std::memcpy(p, &value, sizeof value); }

uint64_t Load64(const uint8_t* p) {
    uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

bool reorder = false;  // set once from the command line

RelaySetting RelayFor(const Scenario& scenario, uint16_t target, uint64_t seed) {
    RelaySetting relay;
    relay.keepOrder = !reorder;
    relay.targetPort = target;
    relay.lossPercent = scenario.lossPercent;
    relay.roundTripMs = scenario.roundTripMs;
    relay.jitterMs = scenario.roundTripMs / 20.0;
    relay.seed = seed;
    return relay;
}

// Runs the receiver side of a pair on its own thread: turn after turn, with a short sleep
// after a turn that delivered nothing. Its CPU time is counted from MarkCpu() to Stop().
class ReceiverThread {
public:
    ReceiverThread(TransportPair& pair, const std::atomic<uint64_t>& deliveries)
        : pair(pair), deliveries(deliveries), thread([this] { Run(); }) {}
    ~ReceiverThread() { Stop(); }

    void MarkCpu() { markRequested = true; }
    // Stops the thread; returns its CPU seconds since the mark (since start without a mark).
    double Stop() {
        if (thread.joinable()) {
            stop = true;
            thread.join();
        }
        return cpuSeconds;
    }

private:
    void Run() {
        double cpuStart = ThreadCpuSeconds();
        bool marked = false;
        while (!stop.load(std::memory_order_relaxed)) {
            if (!marked && markRequested.load(std::memory_order_relaxed)) {
                cpuStart = ThreadCpuSeconds();
                marked = true;
            }
            const uint64_t before = deliveries.load(std::memory_order_relaxed);
            pair.ReceiverTurn();
            if (deliveries.load(std::memory_order_relaxed) == before) pair.ReceiverWait(IDLE_WAIT_MS);
        }
        cpuSeconds = ThreadCpuSeconds() - cpuStart;
    }

    TransportPair& pair;
    const std::atomic<uint64_t>& deliveries;
    std::atomic<bool> stop{false};
    std::atomic<bool> markRequested{false};
    double cpuSeconds = 0;
    std::thread thread;
};

// One measured run: the pair, the relay between its ends and the receiver's thread.
struct Run {
    std::unique_ptr<TransportPair> pair;
    std::unique_ptr<LossyRelay> relay;
    std::atomic<uint64_t> deliveries{0};
    std::unique_ptr<ReceiverThread> receiver;

    // Listens, starts the relay and the receiver thread, connects and waits for the connection.
    bool Open(const Scenario& scenario, uint64_t seed, std::string& problem) {
        if (!pair->Listen(problem)) return false;
        uint16_t connectPort = pair->ReceiverPort();
        if (!scenario.direct) {
            relay = std::make_unique<LossyRelay>(RelayFor(scenario, pair->ReceiverPort(), seed));
            if (!relay->Start(problem)) return false;
            connectPort = relay->Port();
        }
        receiver = std::make_unique<ReceiverThread>(*pair, deliveries);
        if (!pair->Connect(connectPort, problem)) return false;
        auto limit = Clock::now() + std::chrono::duration<double>(CONNECT_LIMIT_SECONDS);
        while (!pair->Connected()) {
            if (Clock::now() > limit) {
                receiver->Stop();
                problem =
                    "no connection within " + std::to_string(int(CONNECT_LIMIT_SECONDS)) + " s " + pair->Problems();
                return false;
            }
            pair->SenderReceive();
            pair->SenderFlush();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Stops the receiver thread and the relay; returns the receiver's CPU seconds.
    double Close() {
        double cpu = receiver ? receiver->Stop() : 0;
        if (relay) relay->Stop();
        return cpu;
    }
};

BulkResult RunBulk(const Factory& factory, const Scenario& scenario, double seconds, uint64_t seed) {
    BulkResult result;
    Run run;
    run.pair = factory();
    TransportPair& pair = *run.pair;
    const bool reliable = std::string(pair.Name()) != "raw";

    // Receiver thread only.
    uint64_t expected = 0;
    uint64_t disorder = 0;
    std::atomic<uint64_t> bytes{0};
    pair.onDeliver = [&](const uint8_t* data, size_t size) {
        if (size != BULK_MESSAGE_BYTES) {
            ++disorder;
        } else {
            uint64_t sequence = Load64(data);
            if (reliable && (sequence != expected || data[size - 1] != uint8_t(sequence))) ++disorder;
            ++expected;
            bytes.fetch_add(size, std::memory_order_relaxed);
        }
        run.deliveries.fetch_add(1, std::memory_order_release);
    };
    if (!run.Open(scenario, seed, result.problems)) {
        run.Close();
        return result;
    }

    std::vector<uint8_t> message(BULK_MESSAGE_BYTES);
    for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i * 7);
    uint64_t sent = 0;
    const uint64_t bytesBefore = bytes.load();
    run.receiver->MarkCpu();
    const double cpuStart = ThreadCpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    uint64_t deliveredSeen = run.deliveries.load();
    while (Clock::now() < end) {
        pair.SenderReceive();
        const uint64_t delivered = run.deliveries.load(std::memory_order_acquire);
        uint64_t turnSends = 0;
        // The raw sender has no acknowledgements to wait for: it offers a burst every turn.
        const uint64_t room =
            reliable ? scenario.inFlight - std::min(scenario.inFlight, sent - delivered) : 256;
        while (turnSends < room) {
            Store64(message.data(), sent);
            message[BULK_MESSAGE_BYTES - 1] = uint8_t(sent);
            if (!pair.Send(message.data(), message.size())) break;
            ++sent;
            ++turnSends;
        }
        pair.SenderFlush();
        if (turnSends == 0 && delivered == deliveredSeen) pair.SenderWait(IDLE_WAIT_MS);
        deliveredSeen = delivered;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double senderCpu = ThreadCpuSeconds() - cpuStart;
    const uint64_t measuredBytes = bytes.load() - bytesBefore;
    const double receiverCpu = run.Close();

    result.details = pair.Details();
    result.megabytes = double(measuredBytes) / 1e6;
    result.megabytesPerSecond = result.megabytes / elapsed;
    result.cpuSecondsPerMegabyte = result.megabytes > 0 ? (senderCpu + receiverCpu) / result.megabytes : 0;
    result.problems = pair.Problems();
    if (disorder) result.problems += std::to_string(disorder) + " messages out of order or damaged; ";
    result.ok = measuredBytes > 0;
    return result;
}

double Percentile(std::vector<double>& values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// One-way delivery latency, or with `roundTrip` the time until the receiver's echo is back.
LatencyResult RunLatency(const Factory& factory, const Scenario& scenario, double seconds, uint64_t seed,
                         bool roundTrip) {
    LatencyResult result;
    Run run;
    run.pair = factory();
    TransportPair& pair = *run.pair;
    const bool reliable = std::string(pair.Name()) != "raw";

    // Receiver thread only (read after it stopped); the sender's in round-trip mode.
    std::vector<double> latenciesMs;
    uint64_t expected = 0;
    uint64_t disorder = 0;
    std::atomic<int64_t> countFromNs{INT64_MAX};
    pair.echo = roundTrip;
    auto record = [&](const uint8_t* data, size_t size) {
        const int64_t now = NowNs();
        if (size != LATENCY_MESSAGE_BYTES) {
            ++disorder;
        } else {
            uint64_t sequence = Load64(data);
            int64_t sentNs = int64_t(Load64(data + 8));
            if (reliable && sequence != expected) ++disorder;
            ++expected;
            if (sentNs >= countFromNs.load(std::memory_order_relaxed))
                latenciesMs.push_back(double(now - sentNs) / 1e6);
        }
    };
    if (roundTrip) {
        pair.onDeliver = [&](const uint8_t*, size_t) { run.deliveries.fetch_add(1, std::memory_order_release); };
        pair.onEcho = record;
    } else {
        pair.onDeliver = [&](const uint8_t* data, size_t size) {
            record(data, size);
            run.deliveries.fetch_add(1, std::memory_order_release);
        };
    }
    if (!run.Open(scenario, seed, result.problems)) {
        run.Close();
        return result;
    }

    std::vector<uint8_t> message(LATENCY_MESSAGE_BYTES, 0x5A);
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / LATENCY_HZ));
    const auto start = Clock::now();
    countFromNs = NowNs() + int64_t(LATENCY_WARMUP_SECONDS * 1e9);
    const auto stopSending =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto end =
        stopSending + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(LATENCY_DRAIN_SECONDS));
    auto nextSend = start;
    uint64_t sent = 0;
    while (Clock::now() < end) {
        pair.SenderReceive();
        bool sentThisTurn = false;
        const auto now = Clock::now();
        if (now < stopSending && now >= nextSend) {
            Store64(message.data(), sent);
            const int64_t sentNs = NowNs();
            Store64(message.data() + 8, uint64_t(sentNs));
            if (pair.Send(message.data(), message.size())) {
                if (sentNs >= countFromNs.load()) ++result.sent;
                ++sent;
            }
            nextSend += period;
            sentThisTurn = true;
        }
        pair.SenderFlush();
        // Echoes and acknowledgements wake the sender; the next send is at most a millisecond late.
        if (!sentThisTurn) pair.SenderWait(IDLE_WAIT_MS);
    }
    run.Close();

    result.details = pair.Details();
    result.bytes = pair.BytesSent();
    result.samples = latenciesMs.size();
    result.p50Ms = Percentile(latenciesMs, 0.50);
    result.p99Ms = Percentile(latenciesMs, 0.99);
    result.problems = pair.Problems();
    if (disorder) result.problems += std::to_string(disorder) + " messages out of order or damaged; ";
    if (reliable && expected < sent) result.problems += std::to_string(sent - expected) + " messages not delivered; ";
    result.ok = result.samples > 0;
    return result;
}

struct Contender {
    const char* name;
    Factory factory;
};

void PrintRatio(const std::string& scenario, const char* figure, const char* against, double corvane, double other,
                bool ok) {
    if (!ok || other <= 0) {
        std::printf("ratio %s %s corvane/%s = n/a\n", scenario.c_str(), figure, against);
        return;
    }
    std::printf("ratio %s %s corvane/%s = %.3f\n", scenario.c_str(), figure, against, corvane / other);
}

std::string Note(const std::string& problems, const std::string& details) {
    std::string text;
    if (!details.empty()) text += "  (" + details + ")";
    if (!problems.empty()) text += "  [" + problems + "]";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reliable UDP transport benchmark: Corvane against ENet and raw UDP through a lossy loopback relay"};
    bool quick = false;
    double bulkSeconds = 0;
    double latencySeconds = 0;
    uint64_t seed = 20974;
    app.add_flag("--quick", quick, "short run (about 40 s) for a smoke check");
    app.add_option("--bulk-seconds", bulkSeconds,
                   "measuring time per transport and bulk scenario (default 4, quick 1)");
    app.add_option("--latency-seconds", latencySeconds, "sending time per latency scenario (default 20, quick 5)");
    app.add_option("--seed", seed, "seed of the relay's loss and jitter draws");
    app.add_flag("--reorder", reorder, "let the relay's jitter reorder datagrams (default: jitter keeps order)");
    std::string only;
    app.add_option("--only", only, "run only the scenarios whose name contains this text (e.g. rtt100)");
    bool hardening = false;
    double floodSeconds = 10;
    int idleClients = 1000;
    app.add_flag("--hardening", hardening,
                 "instead: the server under a junk flood and a full-rate handshake flood with 20 new clients, "
                 "memory per spoofed handshake and idle connection (ENet alongside), amplification towards a "
                 "silent spoofed source");
    app.add_option("--flood-seconds", floodSeconds, "echo time per flood case (default 10)");
    app.add_option("--idle-clients", idleClients, "idle clients of the memory case (default 1000)");
    int blasters = 3;
    app.add_option("--flood-threads", blasters, "threads sending junk in the flood case (default 3)");
    bool redundant = false;
    app.add_flag("--redundant", redundant,
                 "also run Corvane with the redundancy mode for small reliable messages and print its ratios "
                 "against the mode off, ENet and the physical limit");
    int redundantCopies = 1;
    app.add_option("--redundant-copies", redundantCopies, "copies per small message in the redundant run (default 1)");
    bool idleOnly = false;
    double idleSeconds = 6;
    app.add_flag("--idle", idleOnly,
                 "instead: only the memory of --idle-clients idle connections (Corvane's own count and RSS, ENet's RSS)");
    app.add_option("--idle-seconds", idleSeconds,
                   "how long the clients stay idle before the memory case measures (default 6: past the 5 s trim)");
    int idleBatch = 0;
    app.add_option("--idle-batch", idleBatch,
                   "clients of the memory case that connect together, 50 ms apart (default: all at once)");
    bool tick = false;
    std::vector<int> tickClients = {50, 200, 500};
    double tickSeconds = 5;
    app.add_flag("--tick", tick,
                 "instead: the server's send path at N clients (one system call per datagram against a tick's "
                 "datagrams batched): CPU, send calls and datagrams per tick, datagrams per flush");
    app.add_option("--tick-clients", tickClients, "client counts of the --tick case (default 50 200 500)");
    app.add_option("--tick-seconds", tickSeconds, "measuring time per count and mode of the --tick case (default 5)");
    CLI11_PARSE(app, argc, argv);
    if (tick) return Corvane::Bench::RunTickBench(tickClients, quick ? 2.0 : tickSeconds);
    if (idleOnly) {
        return Corvane::Bench::RunIdleBench(idleClients, idleBatch > 0 ? idleBatch : idleClients, idleSeconds);
    }
    if (hardening) return Corvane::Bench::RunHardeningBench(floodSeconds, idleClients, blasters);
    if (bulkSeconds <= 0) bulkSeconds = quick ? 1.0 : 4.0;
    if (latencySeconds <= 0) latencySeconds = quick ? 5.0 : 20.0;

    Corvane::Bench::CorvanePair::QuietLog();
    auto corvaneWith = [](bool lowLatency, bool redundantMode, int copies) -> Factory {
        return [=] {
            Corvane::Udp::Setting setting;
            setting.lowLatency = lowLatency;
            setting.redundant = redundantMode;
            setting.redundantCopies = copies;
            return std::make_unique<Corvane::Bench::CorvanePair>(setting);
        };
    };
    // Fixed places: the ratios below read the results by these indices.
    enum { CORVANE, ENET, RAW, LOW_LATENCY, REDUNDANT, REDUNDANT_LOW_LATENCY };
    std::vector<Contender> contenders = {
        {"corvane", corvaneWith(false, false, 1)},
        {"enet", [] { return std::make_unique<Corvane::Bench::EnetPair>(); }},
        {"raw", [] { return std::make_unique<Corvane::Bench::RawPair>(); }},
        {"corvane_lowlatency", corvaneWith(true, false, 1)},
    };
    if (redundant) {
        contenders.push_back({"corvane_redundant", corvaneWith(false, true, redundantCopies)});
        contenders.push_back({"corvane_redundant_lowlatency", corvaneWith(true, true, redundantCopies)});
    }

    const std::vector<Scenario> bulk = {
        {"bulk_clean", 0, 0, true},
        {"bulk_direct_256k", 0, 0, true, 256},
        {"bulk_loss0_rtt20", 0, 20},
        {"bulk_loss1_rtt20", 1, 20},
        {"bulk_loss5_rtt20", 5, 20},
        {"bulk_loss0_rtt100", 0, 100},
        {"bulk_loss1_rtt100", 1, 100},
        {"bulk_loss5_rtt100", 5, 100},
    };
    // The clean case shows what a transport adds to the path's own delay; with loss, the
    // resends and the messages held behind them in order come on top.
    const std::vector<Scenario> latency = {
        {"latency_loss0_rtt100", 0, 100},
        {"latency_loss5_rtt20", 5, 20},
        {"latency_loss5_rtt100", 5, 100},
    };

    std::printf(
        "# bulk: %zu-byte reliable messages, %.1f s per transport; latency: %zu-byte reliable messages at "
        "%.0f Hz, %.1f s per transport, one way and round trip; seed %llu\n",
        BULK_MESSAGE_BYTES, bulkSeconds, LATENCY_MESSAGE_BYTES, LATENCY_HZ, latencySeconds,
        static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    // Figures the targets are judged on: {value, against, measured}.
    struct Target {
        double value = 0, against = 0;
        bool ok = false;
    };
    Target clean, direct256, target100, targetP99, lowP50, lowP50Lossy, lowP99, redundantRtt;

    auto selected = [&only](const Scenario& scenario) {
        return only.empty() || scenario.name.find(only) != std::string::npos;
    };
    for (const Scenario& scenario : bulk) {
        if (!selected(scenario)) continue;
        std::vector<BulkResult> results;
        for (const Contender& contender : contenders) {
            results.push_back(RunBulk(contender.factory, scenario, bulkSeconds, seed));
            const BulkResult& r = results.back();
            std::printf("%s %s throughput_MBps = %.3f cpu_s_per_MB = %.4f delivered_MB = %.1f%s\n",
                        scenario.name.c_str(), contender.name, r.megabytesPerSecond, r.cpuSecondsPerMegabyte,
                        r.megabytes, Note(r.problems, r.details).c_str());
            std::fflush(stdout);
        }
        const BulkResult& c = results[CORVANE];
        const BulkResult& e = results[ENET];
        const BulkResult& raw = results[RAW];
        const BulkResult& low = results[LOW_LATENCY];
        PrintRatio(scenario.name, "throughput", "enet", c.megabytesPerSecond, e.megabytesPerSecond, c.ok && e.ok);
        PrintRatio(scenario.name, "throughput", "raw", c.megabytesPerSecond, raw.megabytesPerSecond, c.ok && raw.ok);
        PrintRatio(scenario.name, "cpu_s_per_MB", "enet", c.cpuSecondsPerMegabyte, e.cpuSecondsPerMegabyte,
                   c.ok && e.ok);
        PrintRatio(scenario.name, "cpu_s_per_MB", "raw", c.cpuSecondsPerMegabyte, raw.cpuSecondsPerMegabyte,
                   c.ok && raw.ok);
        auto modeRatio = [&](const char* figure, double value, double against, bool ok) {
            if (ok && against > 0) {
                std::printf("ratio %s %s = %.3f\n", scenario.name.c_str(), figure, value / against);
            } else {
                std::printf("ratio %s %s = n/a\n", scenario.name.c_str(), figure);
            }
        };
        modeRatio("throughput lowlatency/enet", low.megabytesPerSecond, e.megabytesPerSecond, low.ok && e.ok);
        modeRatio("throughput lowlatency/off", low.megabytesPerSecond, c.megabytesPerSecond, low.ok && c.ok);
        modeRatio("cpu_s_per_MB lowlatency/enet", low.cpuSecondsPerMegabyte, e.cpuSecondsPerMegabyte, low.ok && e.ok);
        if (redundant) {
            const BulkResult& on = results[REDUNDANT];
            modeRatio("throughput redundant/off", on.megabytesPerSecond, c.megabytesPerSecond, on.ok && c.ok);
        }
        std::fflush(stdout);
        if (scenario.name == "bulk_clean") clean = {c.megabytesPerSecond, e.megabytesPerSecond, c.ok && e.ok};
        if (scenario.name == "bulk_direct_256k") {
            direct256 = {low.megabytesPerSecond, e.megabytesPerSecond, low.ok && e.ok};
        }
        if (scenario.name == "bulk_loss1_rtt100") {
            target100 = {c.megabytesPerSecond, e.megabytesPerSecond, c.ok && e.ok};
        }
    }

    for (const Scenario& scenario : latency) {
        if (!selected(scenario)) continue;
        for (const bool roundTrip : {false, true}) {
            const std::string name = scenario.name + (roundTrip ? " rtt" : "");
            // 30 Hz costs next to no CPU, so the transports run side by side, each with its own
            // relay and threads: more samples for the same wall time.
            std::vector<std::future<LatencyResult>> running;
            for (const Contender& contender : contenders) {
                running.push_back(std::async(std::launch::async, RunLatency, contender.factory, scenario,
                                             latencySeconds, seed, roundTrip));
            }
            std::vector<LatencyResult> results;
            for (size_t i = 0; i < contenders.size(); ++i) {
                results.push_back(running[i].get());
                const LatencyResult& r = results.back();
                std::printf("%s %s p50_ms = %.2f p99_ms = %.2f samples = %zu%s\n", name.c_str(), contenders[i].name,
                            r.p50Ms, r.p99Ms, r.samples, Note(r.problems, r.details).c_str());
                std::fflush(stdout);
            }
            const LatencyResult& c = results[CORVANE];
            const LatencyResult& e = results[ENET];
            const LatencyResult& raw = results[RAW];
            const LatencyResult& low = results[LOW_LATENCY];
            PrintRatio(name, "p50", "enet", c.p50Ms, e.p50Ms, c.ok && e.ok);
            PrintRatio(name, "p99", "enet", c.p99Ms, e.p99Ms, c.ok && e.ok);
            PrintRatio(name, "p50", "raw", c.p50Ms, raw.p50Ms, c.ok && raw.ok);
            PrintRatio(name, "p99", "raw", c.p99Ms, raw.p99Ms, c.ok && raw.ok);
            auto ratio = [&](const char* figure, double value, double against, bool ok) {
                if (ok && against > 0) {
                    std::printf("ratio %s %s = %.3f\n", name.c_str(), figure, value / against);
                } else {
                    std::printf("ratio %s %s = n/a\n", name.c_str(), figure);
                }
            };
            // Raw UDP's own latency is the path's: the relay's delay and jitter, nothing else.
            ratio("p50 lowlatency/enet", low.p50Ms, e.p50Ms, low.ok && e.ok);
            ratio("p99 lowlatency/enet", low.p99Ms, e.p99Ms, low.ok && e.ok);
            ratio("p50 lowlatency/raw", low.p50Ms, raw.p50Ms, low.ok && raw.ok);
            ratio("p99 lowlatency/off", low.p99Ms, c.p99Ms, low.ok && c.ok);
            ratio("p50 lowlatency/off", low.p50Ms, c.p50Ms, low.ok && c.ok);
            if (redundant) {
                const LatencyResult& on = results[REDUNDANT];
                const LatencyResult& onLow = results[REDUNDANT_LOW_LATENCY];
                // Nothing beats the path's own delay plus the flush that sends the data: one-way
                // delay + one flush interval (round trip: the round trip + one flush interval).
                const double pathMs = roundTrip ? scenario.roundTripMs : scenario.roundTripMs / 2;
                const double limitMs = pathMs + double(Corvane::Udp::Setting().interval);
                ratio("p99 redundant/enet", on.p99Ms, e.p99Ms, on.ok && e.ok);
                ratio("p99 redundant/limit", on.p99Ms, limitMs, on.ok);
                ratio("p99 redundant/off", on.p99Ms, c.p99Ms, on.ok && c.ok);
                ratio("p50 redundant/off", on.p50Ms, c.p50Ms, on.ok && c.ok);
                ratio("bytes redundant/off", double(on.bytes), double(c.bytes), on.ok && c.ok);
                ratio("p99 redundant_lowlatency/enet", onLow.p99Ms, e.p99Ms, onLow.ok && e.ok);
                ratio("p50 redundant_lowlatency/raw", onLow.p50Ms, raw.p50Ms, onLow.ok && raw.ok);
                if (scenario.name == "latency_loss5_rtt100" && roundTrip) {
                    redundantRtt = {on.p99Ms, e.p99Ms, on.ok && e.ok};
                }
            }
            std::fflush(stdout);
            if (scenario.name == "latency_loss0_rtt100" && !roundTrip) {
                lowP50 = {low.p50Ms, raw.p50Ms, low.ok && raw.ok};
            }
            if (scenario.name == "latency_loss5_rtt100" && !roundTrip) {
                targetP99 = {c.p99Ms, e.p99Ms, c.ok && e.ok};
                lowP50Lossy = {low.p50Ms, raw.p50Ms, low.ok && raw.ok};
                lowP99 = {low.p99Ms, c.p99Ms, low.ok && c.ok};
            }
        }
    }

    auto verdict = [](const Target& t, double factor, bool atMost) {
        if (!t.ok || t.against <= 0) return "not measured";
        const bool met = atMost ? t.value <= factor * t.against : t.value >= factor * t.against;
        return met ? "met" : "MISSED";
    };
    std::printf("target bulk_loss1_rtt100 throughput corvane/enet >= 5: %s\n", verdict(target100, 5, false));
    std::printf("target latency_loss5_rtt100 p99 corvane/enet <= 0.5: %s\n", verdict(targetP99, 0.5, true));
    std::printf("target bulk_clean throughput corvane/enet >= 1: %s\n", verdict(clean, 1, false));
    std::printf("target bulk_direct_256k throughput lowlatency/enet >= 1: %s\n", verdict(direct256, 1, false));
    std::printf("target latency_loss0_rtt100 p50 lowlatency/raw <= 1.02: %s\n", verdict(lowP50, 1.02, true));
    std::printf("target latency_loss5_rtt100 p50 lowlatency/raw <= 1.02: %s\n", verdict(lowP50Lossy, 1.02, true));
    std::printf("target latency_loss5_rtt100 p99 lowlatency/off <= 1: %s\n", verdict(lowP99, 1, true));
    if (redundant) {
        std::printf("target latency_loss5_rtt100 rtt p99 redundant/enet <= 0.3: %s\n",
                    verdict(redundantRtt, 0.3, true));
    }
    return 0;
}
