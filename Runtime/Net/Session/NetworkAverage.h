#pragma once
// NetworkAverage: an exponential moving average with variance, over a window of n samples
// (alpha = 2 / (n + 1)). The round-trip time and the timelines' drift and delivery-time figures
// are kept in these. A plain value; whoever holds one owns it.
#include <cmath>
#include <cstdint>

namespace Corvane::Net {

struct NetworkAverage {
    double alpha = 0;
    /// False until the first sample has been taken.
    bool start = false;
    double value = 0;
    double variance = 0;
    double deviation = 0;

    NetworkAverage() = default;
    /// A fresh average over `n` samples (n + 1 is formed as an integer, without overflowing).
    explicit NetworkAverage(std::int32_t n) : alpha(2.0 / static_cast<double>(static_cast<std::int64_t>(n) + 1)) {}

    /// The first sample sets the value as it is; later ones move it by alpha and update the
    /// exponentially weighted variance.
    void Calculate(double newValue) {
        if (!start) {
            value = newValue;
            start = true;
            return;
        }
        const double delta = newValue - value;
        value += alpha * delta;
        variance = (1 - alpha) * (variance + alpha * delta * delta);
        deviation = std::sqrt(variance);
    }
};

}  // namespace Corvane::Net
