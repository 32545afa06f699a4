#include "Platform/Time.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace Engine {
namespace {

using Clock = std::chrono::steady_clock;

struct ClockState {
    Clock::time_point start = Clock::now();
    std::atomic<bool> manual{false};
    std::atomic<double> manualNow{0.0};
    double lastFrame = 0.0;
};

ClockState& Clocks() {
    static ClockState state;
    return state;
}

double RealNow() { return std::chrono::duration<double>(Clock::now() - Clocks().start).count(); }

}  // namespace

double Time::realTimeAsDouble() {
    auto& clocks = Clocks();
    return clocks.manual ? clocks.manualNow.load() : RealNow();
}

void Time::SetTimeScale(float value) { scale = std::max(0.0f, value); }

void Time::SetPhysicsStep(float seconds) {
    if (seconds > 0.0f) fixedDelta = seconds;
}

void Time::UseManualClock(bool manual) {
    auto& clocks = Clocks();
    if (clocks.manual == manual) return;
    if (manual) {
        // Before the first frame the manual clock starts at exactly 0, so stepped tests see round times.
        clocks.manualNow = frames == 0 ? 0.0 : RealNow();
    } else {
        // Carry on from where the manual clock stood.
        clocks.start = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(clocks.manualNow.load()));
    }
    clocks.manual = manual;
}

bool Time::usesManualClock() { return Clocks().manual; }

void Time::AdvanceManualClock(double seconds) {
    if (seconds > 0.0) Clocks().manualNow = Clocks().manualNow.load() + seconds;
}

void Time::BeginFrame(double now) {
    auto& clocks = Clocks();
    unscaledDelta = std::max(0.0, now - clocks.lastFrame);
    clocks.lastFrame = now;
    unscaled = now;
    delta = unscaledDelta * scale;
    gameTime += delta;
    ++frames;
}

void Time::Reset() {
    auto& clocks = Clocks();
    clocks.start = Clock::now();
    clocks.manualNow = 0.0;
    clocks.lastFrame = 0.0;
    gameTime = unscaled = delta = unscaledDelta = fixedTime_ = 0.0;
    fixedDelta = 0.02;
    scale = 1.0;
    frames = 0;
    inFixedStep = false;
}

}  // namespace Engine
