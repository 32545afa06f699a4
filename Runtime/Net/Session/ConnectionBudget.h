#pragma once
// ConnectionBudget: what one client may send per second. Two token buckets (every message, and
// server RPCs among them) refill at their rate up to two seconds' worth, so that a burst after a
// stall passes and a flood does not. A message that finds its bucket empty is over budget; a
// client that stays over budget for `abuseSeconds` without a one-second break is abusive.
// Plain values, owned by the server's connection to that client.
#include <algorithm>
#include <cstdint>

namespace Corvane::Net {

class TokenBucket {
public:
    /// One token at `now` (seconds); false when none is left. A rate of 0 or less never runs out.
    bool Take(double now, double rate) {
        if (rate <= 0) return true;
        const double capacity = rate * BurstSeconds;
        if (!started) {
            tokens = capacity;
            started = true;
        } else {
            // Clamped every time: the rate may have been lowered since the last call.
            tokens = std::min(capacity, tokens + std::max(0.0, now - last) * rate);
        }
        last = std::max(last, now);
        if (tokens < 1.0) return false;
        tokens -= 1.0;
        return true;
    }

    static constexpr double BurstSeconds = 2.0;

private:
    double tokens = 0;
    double last = 0;
    bool started = false;
};

class ConnectionBudget {
public:
    enum class Verdict : std::uint8_t { Pass, Drop, Abusive };

    /// One message at `now`; `rpc` when it is a server RPC.
    Verdict Admit(double now, bool rpc, double messagesPerSecond, double rpcsPerSecond, double abuseSeconds) {
        const bool fits = messages.Take(now, messagesPerSecond) && (!rpc || rpcs.Take(now, rpcsPerSecond));
        if (fits) return Verdict::Pass;
        ++dropped;
        // A streak of drops with less than a second between them counts as one stretch of abuse.
        if (!over || now - lastDrop > 1.0) overSince = now;
        over = true;
        lastDrop = now;
        if (abuseSeconds > 0 && now - overSince >= abuseSeconds) return Verdict::Abusive;
        return Verdict::Drop;
    }

    /// Messages dropped for being over budget.
    [[nodiscard]] std::uint64_t droppedMessages() const { return dropped; }

private:
    TokenBucket messages;
    TokenBucket rpcs;
    double overSince = 0;
    double lastDrop = 0;
    bool over = false;
    std::uint64_t dropped = 0;
};

}  // namespace Corvane::Net
