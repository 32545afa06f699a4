#pragma once
// ConnectionBudget: what one client may send per second. Two token buckets (every message, and
// server RPCs among them) refill at their rate up to two seconds' worth, so that a burst after a
// stall passes and a flood does not. A message that finds its bucket empty is over budget; a
// client that stays over budget for `abuseSeconds` without a one-second break is abusive.
// Plain values, owned by the server's connection to that client.
#include <cstdint>

#include <corvane/net/wire/TokenBucket.h>

namespace Corvane::Net {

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
