#pragma once
// Percentile: the q-quantile (0..1) of a set of samples by nearest rank; 0 for no samples.
#include <algorithm>
#include <cmath>
#include <vector>

namespace Corvane::Apps {

inline double Percentile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    const std::size_t index = std::min(samples.size() - 1, rank == 0 ? 0 : rank - 1);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

}  // namespace Corvane::Apps
