/*
 * Limits log lines per kind with a window that opens at the first line written, not at fixed clock
 * marks. Allow opens it; Tick or a later Allow ends it through Close, which writes the summary.
 */
#include <corvane/udp/LogLimiter.h>

#include <corvane/udp/Log.h>

namespace Corvane::Udp {

namespace {
constexpr std::uint64_t WINDOW_MS = 1000;
}

LogLimiter::LogLimiter(std::vector<KindInfo> infos) {
    kinds.resize(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        kinds[i].label = std::move(infos[i].label);
        kinds[i].warning = infos[i].warning;
    }
}

void LogLimiter::Close(Kind& kind) {
    if (kind.suppressed > 0) {
        const std::string line = kind.label + " suppressed " + std::to_string(kind.suppressed);
        if (kind.warning) {
            LogLine::Warn(line);
        } else {
            LogLine::Info(line);
        }
    }
    kind.suppressed = 0;
    kind.open = false;
}

// After a line at 5000, calls at 5400 and 5999 are counted and refused; one at 6000 reports 2
// suppressed and opens a new window.
bool LogLimiter::Allow(std::size_t index, std::uint64_t nowMs) {
    Kind& kind = kinds[index];
    if (kind.open && nowMs - kind.windowStartMs >= WINDOW_MS) Close(kind);
    if (!kind.open) {
        kind.open = true;
        kind.windowStartMs = nowMs;
        return true;
    }
    ++kind.suppressed;
    ++kind.total;
    return false;
}

void LogLimiter::Tick(std::uint64_t nowMs) {
    for (Kind& kind : kinds) {
        if (kind.open && nowMs - kind.windowStartMs >= WINDOW_MS) Close(kind);
    }
}

}  // namespace Corvane::Udp
