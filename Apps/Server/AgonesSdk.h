#pragma once
// AgonesSdk: the game server's side of the Agones SDK, spoken over the REST interface of the SDK
// sidecar that runs next to the server in its pod (plain HTTP on localhost, port from
// AGONES_SDK_HTTP_PORT). The server's main loop only posts intentions (ready, alive with a
// player count, shutdown); one worker thread owned by this object turns them into HTTP calls, so
// that a slow or absent sidecar never stalls a frame. The sidecar may start after the server, so
// every call that must land (ready, the player label, shutdown) is retried with a growing pause.
//
// Health: a ping goes out every `healthIntervalSeconds` only while the main loop has reported
// itself alive within that interval, so a hung loop stops the pings and the fleet marks the
// server unhealthy after its failure threshold.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Corvane::Apps {

struct AgonesSettings {
    /// The sidecar's REST port (AGONES_SDK_HTTP_PORT).
    std::uint16_t port = 9358;
    /// Between health pings; well below the fleet's periodSeconds (5 in deploy/fleet.yaml).
    double healthIntervalSeconds = 2.0;
    /// First pause after a failed call; doubles per failure up to `retryMaxSeconds`.
    double retryMinSeconds = 0.1;
    double retryMaxSeconds = 1.0;
    /// Connect and whole-request time-outs of one call.
    long connectTimeoutMs = 1000;
    long requestTimeoutMs = 2000;
    /// The GameServer label that carries the player count (Agones prefixes it with "agones.dev/sdk-").
    std::string playerLabel = "players";

    /// Reads AGONES_SDK_HTTP_PORT (default 9358); nullopt with a reason when it is not a port.
    static std::optional<std::uint16_t> PortFromEnvironment(std::string& error);
};

class AgonesSdk {
public:
    struct Counts {
        std::uint64_t readyCalls = 0;  // attempts, failed ones included
        std::uint64_t healthSent = 0;  // pings the sidecar accepted
        std::uint64_t labelsSent = 0;
        std::uint64_t failures = 0;  // calls that did not get a 2xx answer
        bool ready = false;          // the sidecar accepted /ready
        bool shutdown = false;       // the sidecar accepted /shutdown
    };

    explicit AgonesSdk(AgonesSettings settings);
    /// Stops the worker; a call in flight finishes first (at most one request time-out).
    ~AgonesSdk();
    AgonesSdk(const AgonesSdk&) = delete;
    AgonesSdk& operator=(const AgonesSdk&) = delete;

    /// The server listens: POST /ready, retried until the sidecar accepts it.
    void Ready();
    /// Called every frame by the main loop: it is alive and serves `players` clients. A changed
    /// count goes out as the player label (only the latest value, retried until accepted).
    void Alive(std::size_t players);
    /// POST /shutdown, retried until accepted or `waitSeconds` have passed; blocks the caller
    /// meanwhile. Health pings stop. True when the sidecar accepted it.
    bool Shutdown(double waitSeconds);

    [[nodiscard]] Counts counts() const;

private:
    using Clock = std::chrono::steady_clock;
    void Run();
    /// One call; true on a 2xx answer. Runs on the worker only.
    bool Call(const char* method, const std::string& path, const std::string& body);
    [[nodiscard]] Clock::duration Backoff(int failures) const;

    AgonesSettings settings;
    mutable std::mutex mutex;
    std::condition_variable wake;
    // Guarded by `mutex`.
    bool readyWanted = false;
    bool shutdownWanted = false;
    bool stopping = false;
    std::optional<std::size_t> players;
    std::optional<std::size_t> playersSent;
    Clock::time_point lastAlive{};
    Counts figures;
    void* curl = nullptr;  // the worker's easy handle (kept alive between calls)
    std::thread worker;
};

}  // namespace Corvane::Apps
