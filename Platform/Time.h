#pragma once
// Time: the engine's clocks, as the frame loop sets them at the start of each frame.
//   time / timeAsDouble: game time in seconds since start; follows timeScale (stands still at 0).
//   unscaledTime: seconds since start at this frame, ignoring timeScale.
//   realTime: seconds since start right now (not frame-based).
//   deltaTime: game time added by the last frame (physicsStep inside physics steps); a frame
//     adds at most maximumDeltaTime × timeScale, so a long stall (the app in the background, a
//     debugger break) does not turn into thousands of physics steps or a jump in game time.
//   unscaledDeltaTime: the true length of the last frame, never capped.
// The real clock is a monotonic clock; tests switch to a manual clock that only moves when told
// (FrameLoop::Step). Main thread only, except realTime and realTimeAsDouble, which any thread
// may read.
#include <cstdint>

namespace Engine {

class Time {
public:
    [[nodiscard]] static float time() { return static_cast<float>(gameTime); }
    [[nodiscard]] static double timeAsDouble() { return gameTime; }
    [[nodiscard]] static float unscaledTime() { return static_cast<float>(unscaled); }
    [[nodiscard]] static double unscaledTimeAsDouble() { return unscaled; }
    [[nodiscard]] static float realTime() { return static_cast<float>(realTimeAsDouble()); }
    [[nodiscard]] static double realTimeAsDouble();
    [[nodiscard]] static float deltaTime() { return static_cast<float>(inFixedStep ? fixedDelta : delta); }
    [[nodiscard]] static float unscaledDeltaTime() { return static_cast<float>(unscaledDelta); }
    [[nodiscard]] static float physicsStep() { return static_cast<float>(fixedDelta); }
    [[nodiscard]] static double fixedTimeAsDouble() { return fixedTime_; }
    [[nodiscard]] static float fixedTime() { return static_cast<float>(fixedTime_); }
    [[nodiscard]] static float timeScale() { return static_cast<float>(scale); }
    [[nodiscard]] static std::int64_t frameCount() { return frames; }
    [[nodiscard]] static bool inFixedTimeStep() { return inFixedStep; }

    /// Negative values are taken as 0.
    static void SetTimeScale(float value);
    /// Length of a physics step; values ≤ 0 are refused (default 0.02 s).
    static void SetPhysicsStep(float seconds);
    /// The longest frame game time and physics see: a longer frame adds only this much (before
    /// timeScale). Unscaled and real time are not affected.
    [[nodiscard]] static float maximumDeltaTime() { return static_cast<float>(maxDelta); }
    /// Values ≤ 0 are refused (default 1/3 s).
    static void SetMaximumDeltaTime(float seconds);

    /// Switches between the monotonic clock and a manual one that starts where the real one is.
    static void UseManualClock(bool manual);
    [[nodiscard]] static bool usesManualClock();
    /// Moves the manual clock forward (negative values are ignored).
    static void AdvanceManualClock(double seconds);

private:
    friend class FrameLoop;
    friend class Application;
    /// Starts a frame at real time `now`: updates deltas, game and unscaled time, frame count.
    static void BeginFrame(double now);
    static void Reset();

    static inline double gameTime = 0.0;
    static inline double unscaled = 0.0;
    static inline double delta = 0.0;
    static inline double unscaledDelta = 0.0;
    static inline double fixedDelta = 0.02;
    static constexpr double DEFAULT_MAX_DELTA = 1.0 / 3.0;
    static inline double maxDelta = DEFAULT_MAX_DELTA;
    static inline double fixedTime_ = 0.0;
    static inline double scale = 1.0;
    static inline std::int64_t frames = 0;
    static inline bool inFixedStep = false;
};

}  // namespace Engine
