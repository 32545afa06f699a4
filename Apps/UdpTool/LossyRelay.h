#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace Corvane::UdpTool {

// What the relay does to every datagram, the same in both directions.
struct RelaySetting {
    uint16_t targetPort = 0;             // the server on 127.0.0.1
    double lossPercent = 0.0;            // independent loss per datagram and direction
    double roundTripMs = 0.0;            // half of it is added to each direction
    double jitterMs = 0.0;               // uniform in [-jitterMs, +jitterMs] on each one-way delay
    bool keepOrder = true;               // jitter never lets a datagram overtake an earlier one
    uint64_t seed = 1;                   // loss and jitter draws are reproducible
    size_t queueLimitBytes = 64u << 20;  // per direction; beyond it datagrams are dropped like a full router queue
};

// Counters per direction: [0] towards the server, [1] back to the clients.
struct RelayStats {
    uint64_t received[2]{};
    uint64_t forwarded[2]{};
    uint64_t lost[2]{};        // dropped by the loss draw
    uint64_t overflowed[2]{};  // dropped because the delay queue was full or the send failed
};

// A UDP relay on 127.0.0.1 that stands for a lossy, slow network between clients and one
// server. Each client address gets its own upstream socket, so the server sees one distinct
// sender per client, as it would behind a NAT. The relay runs on its own thread between
// Start and Stop; Stats may be read from any thread.
class LossyRelay {
public:
    explicit LossyRelay(RelaySetting setting);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    bool Start(std::string& error);  // binds 127.0.0.1 on a free port and starts the thread
    void Stop();
    uint16_t Port() const { return port; }
    RelayStats Stats() const;

private:
    void Run();

    RelaySetting setting;
    int listenSocket = -1;
    uint16_t port = 0;
    std::atomic<bool> running{false};
    std::thread thread;
    std::atomic<uint64_t> counters[4][2]{};
};

}  // namespace Corvane::UdpTool
