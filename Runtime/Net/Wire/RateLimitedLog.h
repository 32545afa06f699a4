#pragma once
// RateLimitedLog: one log line for a flood of equal events. Strangers can send anything to a
// listening port; logging each datagram would let them fill the log, so an event logs its text
// at most once per interval and the next line says how many were held back meanwhile. The
// owner passes the time (unscaled seconds), so tests drive it with the manual clock. The pace is
// the runtime's one rate limiter (TokenBucket) at one line per interval, with no burst.
#include <cstdint>
#include <string>
#include <string_view>

#include <corvane/net/wire/TokenBucket.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {

class RateLimitedLog {
public:
    explicit RateLimitedLog(Engine::LogLevel level = Engine::LogLevel::Error, double intervalSeconds = 10.0)
        : level(level), interval(intervalSeconds > 0 ? intervalSeconds : 0) {}

    /// Counts one event at `now`; logs `text` when the interval since the last line has passed.
    void Hit(double now, std::string_view text) {
        HitWith(now, [text] { return std::string(text); });
    }

    /// The same, with the text built only when the line is written (a flood costs no strings).
    template <class MakeText>
    void HitWith(double now, MakeText&& makeText) {
        HitWith(now, level, makeText);
    }
    /// The same at `lineLevel` (one limiter for lines of several levels).
    template <class MakeText>
    void HitWith(double now, Engine::LogLevel lineLevel, MakeText&& makeText) {
        ++total;
        if (interval > 0 && !pace.Take(now, 1.0 / interval, interval)) {
            ++held;
            return;
        }
        std::string line = makeText();
        if (held > 0) line += " (" + std::to_string(held) + " more since the last report)";
        if (lineLevel == Engine::LogLevel::Warning)
            Engine::Log::Warning(line);
        else
            Engine::Log::Error(line);
        held = 0;
    }

    /// Events counted since construction.
    [[nodiscard]] std::uint64_t count() const { return total; }

private:
    Engine::LogLevel level;
    double interval;
    TokenBucket pace;
    std::uint64_t total = 0;
    std::uint64_t held = 0;
};

}  // namespace Corvane::Net
