#pragma once
// TokenBucket: the network runtime's one rate limiter. Tokens refill at a rate per second up to
// `burstSeconds` worth, so that a burst after a stall passes and a flood does not. It budgets what
// a client may send (ConnectionBudget) and how often a line a peer can cause is logged
// (RateLimitedLog). Time is the caller's, in seconds; plain values, owned by whoever limits.
#include <algorithm>

namespace Corvane::Net {

class TokenBucket {
public:
    /// Two seconds' worth: a client's burst after a stall.
    static constexpr double BURST_SECONDS = 2.0;

    /// One token at `now` (seconds); false when none is left. A rate of 0 or less never runs
    /// out. The bucket holds at least one token, so any rate lets an event through eventually.
    bool Take(double now, double ratePerSecond, double burstSeconds = BURST_SECONDS) {
        if (ratePerSecond <= 0) return true;
        const double capacity = std::max(1.0, ratePerSecond * burstSeconds);
        if (!started) {
            tokens = capacity;
            started = true;
        } else {
            // Clamped every time: the rate may have been lowered since the last call.
            tokens = std::min(capacity, tokens + std::max(0.0, now - last) * ratePerSecond);
        }
        last = std::max(last, now);
        // The slack keeps rounding of the refill from holding back a token that is due exactly now.
        if (tokens < 1.0 - SLACK) return false;
        tokens = std::max(0.0, tokens - 1.0);
        return true;
    }

private:
    /// Tokens of rounding error forgiven, so that a rate summed up in steps still admits its last one.
    static constexpr double SLACK = 1e-9;

    double tokens = 0;
    double last = 0;
    bool started = false;
};

}  // namespace Corvane::Net
