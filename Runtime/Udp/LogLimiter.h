#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Udp {

// Rate limit for warnings that a stranger can trigger: per kind at most one line per second;
// what was held back in that second is summed up in one "<label> suppressed N" line once the
// second is over. Time is the caller's (milliseconds of a monotonic clock).
class LogLimiter {
public:
    struct KindInfo {
        std::string label;  // names the kind in the summary line
        bool warning;       // the summary goes to Warn (else Info), as the kind's own lines do
    };
    explicit LogLimiter(std::vector<KindInfo> kinds);

    // True when a line of `kind` may be written now; otherwise it is counted as suppressed.
    bool Allow(std::size_t kind, std::uint64_t nowMs);
    // Writes the summary of every kind whose second is over.
    void Tick(std::uint64_t nowMs);

    std::uint64_t Suppressed(std::size_t kind) const { return kinds[kind].total; }

private:
    struct Kind {
        std::string label;
        bool warning = true;
        std::uint64_t windowStartMs = 0;
        bool open = false;             // a line was written in the current second
        std::uint64_t suppressed = 0;  // held back in the current second
        std::uint64_t total = 0;       // held back overall
    };
    void Close(Kind& kind);

    std::vector<Kind> kinds;
};

}  // namespace Corvane::Udp
