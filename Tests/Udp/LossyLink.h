/*
 * Simulates an unreliable network direction without real time or sockets. Send decides a
 * datagram's fate at once and queues a copy with its arrival time, and Deliver later releases what
 * is due. Time comes from the caller, so the same seed and calls replay the same run.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace Corvane::Udp::Testing {

// One direction of a deterministic datagram path with a fake clock: seeded loss, duplication,
// delay and jitter (jitter reorders datagrams). A cut link drops everything.
struct LinkConfig {
    double loss = 0.0;
    double duplicate = 0.0;
    std::uint32_t delayMs = 0;
    std::uint32_t jitterMs = 0;
    std::uint64_t seed = 1;
};

class LossyLink {
public:
    using Config = LinkConfig;

    LossyLink() : LossyLink(LinkConfig{}) {}
    explicit LossyLink(Config config) : config(config), random(config.seed) {}

    void Send(const std::uint8_t* data, std::size_t length, std::uint64_t nowMs) {
        ++sent;
        if (cut || Chance(config.loss)) {
            ++dropped;
            return;
        }
        Enqueue(data, length, nowMs);
        // The second copy draws its own jitter, so it can arrive before the first.
        if (Chance(config.duplicate)) Enqueue(data, length, nowMs);
    }

    // Hands every datagram due at `nowMs` to `deliver`, in arrival order.
    void Deliver(std::uint64_t nowMs, const std::function<void(const std::uint8_t*, std::size_t)>& deliver) {
        while (!queue.empty() && queue.top().arrivalMs <= nowMs) {
            // Copied out before pop, which destroys the queued element.
            Item item = queue.top();
            queue.pop();
            deliver(item.bytes.data(), item.bytes.size());
        }
    }

    // Checked in Send alone: datagrams already queued when the link is cut still arrive.
    bool cut = false;
    // Counts calls to Send, including dropped datagrams but not extra duplicates.
    std::uint64_t sent = 0;
    std::uint64_t dropped = 0;

private:
    struct Item {
        std::uint64_t arrivalMs;
        std::uint64_t order;
        std::vector<std::uint8_t> bytes;
        bool operator>(const Item& other) const {
            // Equal arrival times fall back to sending order, so a link without jitter never
            // reorders.
            return arrivalMs != other.arrivalMs ? arrivalMs > other.arrivalMs : order > other.order;
        }
    };

    bool Chance(double probability) {
        // A zero probability returns before drawing and leaves the random sequence untouched.
        return probability > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(random) < probability;
    }

    void Enqueue(const std::uint8_t* data, std::size_t length, std::uint64_t nowMs) {
        std::uint64_t arrival = nowMs + config.delayMs;
        // Sent at 100 with delay 10 and jitter 10, a datagram arrives between 110 and 120, both
        // included.
        if (config.jitterMs > 0) arrival += std::uniform_int_distribution<std::uint32_t>(0, config.jitterMs)(random);
        queue.push(Item{arrival, order++, std::vector<std::uint8_t>(data, data + length)});
    }

    Config config;
    std::mt19937_64 random;
    std::uint64_t order = 0;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
};

}  // namespace Corvane::Udp::Testing
