#include <corvane/platform/Time.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <corvane/platform/Application.h>

namespace Engine {
namespace {

using Clock = std::chrono::steady_clock;

// Every field read by realTimeAsDouble is atomic: it may be read from any thread while the main
// thread switches clocks or resets them. The start is kept as ticks of the monotonic clock.
struct ClockState {
    std::atomic<Clock::rep> startTicks{Clock::now().time_since_epoch().count()};
    std::atomic<bool> manual{false};
    std::atomic<double> manualNow{0.0};
    double lastFrame = 0.0;  // main thread only
};

ClockState& Clocks() { return detail::ProcessState<ClockState>(detail::ProcessSlot::Clocks); }

double RealNow() {
    const auto start = Clock::time_point(Clock::duration(Clocks().startTicks.load(std::memory_order_acquire)));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void SetStart(Clock::time_point start) {
    Clocks().startTicks.store(start.time_since_epoch().count(), std::memory_order_release);
}

}  // namespace

double Time::realTimeAsDouble() {
    auto& clocks = Clocks();
    return clocks.manual ? clocks.manualNow.load() : RealNow();
}

void Time::SetTimeScale(float value) { scale = std::max(0.0f, value); }

void Time::SetPhysicsStep(float seconds) {
    if (seconds > 0.0f) fixedDelta = seconds;
}

void Time::SetMaximumDeltaTime(float seconds) {
    if (seconds > 0.0f) maxDelta = seconds;
}

void Time::UseManualClock(bool manual) {
    auto& clocks = Clocks();
    if (clocks.manual == manual) return;
    if (manual) {
        // Before the first frame the manual clock starts at exactly 0, so stepped tests see round times.
        clocks.manualNow = frames == 0 ? 0.0 : RealNow();
    } else {
        // Carry on from where the manual clock stood.
        SetStart(Clock::now() -
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(clocks.manualNow.load())));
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
    // Game time (and with it the physics steps that catch up with it) sees at most the longest
    // frame; unscaled time stays true.
    delta = std::min(unscaledDelta, maxDelta) * scale;
    gameTime += delta;
    ++frames;
}

void Time::Reset() {
    auto& clocks = Clocks();
    SetStart(Clock::now());
    clocks.manualNow = 0.0;
    clocks.lastFrame = 0.0;
    gameTime = unscaled = delta = unscaledDelta = fixedTime_ = 0.0;
    fixedDelta = 0.02;
    maxDelta = DEFAULT_MAX_DELTA;
    scale = 1.0;
    frames = 0;
    inFixedStep = false;
}

}  // namespace Engine
