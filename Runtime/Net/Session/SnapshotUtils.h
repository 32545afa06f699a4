#pragma once
// SnapshotUtils: snapshot interpolation. A timeline is a local clock that runs a buffer time
// behind a remote peer's clock: InsertAndAdjust starts and steers it as the peer's snapshots
// arrive (catch up at 1 + catchupSpeed while the averaged lag exceeds the buffer time by more
// than the positive threshold, slow down at 1 - slowdownSpeed below the negative one), Sample
// finds the pair of snapshots around it, StepInterpolation drops what it has passed. Times are
// seconds; `sendRate` is the send interval (1 / tickRate). Nothing here allocates beyond the
// buffer's own growth, and nothing logs.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <corvane/net/session/NetworkAverage.h>
#include <corvane/net/session/SnapshotBuffer.h>

namespace Corvane::Net {

/// The catch-up tuning InsertAndAdjust reads at each insert (the network settings' values).
struct CatchupSetting {
    float catchupNegativeThreshold = -1;
    float catchupPositiveThreshold = 1;
    double catchupSpeed = 0.02f;
    double slowdownSpeed = 0.04f;
};

class SnapshotUtils {
public:
    /// Where `value` lies between origin and target, clamped to [0, 1]; 0 when they are equal.
    static double InverseLerp(double origin, double target, double value) {
        const double span = target - origin;
        if (span == 0 || std::isnan(span)) return 0;
        return std::clamp((value - origin) / span, 0.0, 1.0);
    }

    /// The timeline kept within one buffer time of (latest remote time - buffer time). A negative
    /// buffer time is an argument error.
    static double TimelineClamp(double localTimeline, double bufferTime, double latestRemoteTime) {
        const double targetTime = latestRemoteTime - bufferTime;
        const double lower = targetTime - bufferTime;
        const double upper = targetTime + bufferTime;
        if (lower > upper) throw std::invalid_argument("TimelineClamp: negative buffer time");
        return std::clamp(localTimeline, lower, upper);
    }

    static double Timescale(double drift, double catchupSpeed, double slowdownSpeed, double negativeThreshold,
                            double positiveThreshold) {
        if (drift > positiveThreshold) return 1 + catchupSpeed;
        if (drift < negativeThreshold) return 1 - slowdownSpeed;
        return 1;
    }

    /// Buffer-time multiplier from the measured jitter: one interval, the jitter in intervals,
    /// plus the tolerance.
    static double DynamicAdjust(double sendRate, double jitterStandardDeviation, double dynamicAdjustmentTolerance) {
        return (sendRate + jitterStandardDeviation) / sendRate + dynamicAdjustmentTolerance;
    }

    static void StepTime(double deltaTime, double& localTimeline, double localTimescale) {
        localTimeline += deltaTime * localTimescale;
    }

    /// Stores the snapshot; true when the buffer grew (false: one with the same key was replaced).
    template <Snapshot T>
    static bool InsertIfNotExists(SnapshotBuffer<T>& buffer, const T& snapshot) {
        const std::size_t before = buffer.Count();
        buffer.Store(snapshot);
        return buffer.Count() > before;
    }

    template <Snapshot T>
    static void InsertAndAdjust(SnapshotBuffer<T>& buffer, const T& snapshot, double& localTimeline,
                                double& localTimescale, float sendRate, double bufferTime, NetworkAverage& driftEma,
                                NetworkAverage& deliveryTimeEma, const CatchupSetting& setting) {
        if (buffer.Empty()) localTimeline = snapshot.remoteTime - bufferTime;
        if (!InsertIfNotExists(buffer, snapshot)) return;
        const std::size_t count = buffer.Count();
        if (count > 1) deliveryTimeEma.Calculate(buffer[count - 1].localTime - buffer[count - 2].localTime);
        localTimeline = TimelineClamp(localTimeline, bufferTime, snapshot.remoteTime);
        driftEma.Calculate(snapshot.remoteTime - localTimeline);
        // The threshold products are formed in single precision, as the settings are floats.
        const float negative = setting.catchupNegativeThreshold * sendRate;
        const float positive = setting.catchupPositiveThreshold * sendRate;
        localTimescale = Timescale(driftEma.value - bufferTime, setting.catchupSpeed, setting.slowdownSpeed,
                                   static_cast<double>(negative), static_cast<double>(positive));
    }

    /// The pair of snapshots around the timeline and the position between them. The first pair
    /// that brackets it wins; before the first or after the last snapshot both indices name
    /// that end and t is 0. The buffer must not be empty.
    template <Snapshot T>
    static void Sample(const SnapshotBuffer<T>& buffer, double localTimeline, int& origin, int& target, double& t) {
        const int count = static_cast<int>(buffer.Count());
        for (int i = 0; i < count - 1; ++i) {
            const double a = buffer[static_cast<std::size_t>(i)].remoteTime;
            const double b = buffer[static_cast<std::size_t>(i + 1)].remoteTime;
            if (a <= localTimeline && localTimeline <= b) {
                origin = i;
                target = i + 1;
                t = InverseLerp(a, b, localTimeline);
                return;
            }
        }
        origin = target = localTimeline < buffer[0].remoteTime ? 0 : count - 1;
        t = 0;
    }
    template <Snapshot T>
    static int Sample(const SnapshotBuffer<T>& buffer, double localTimeline) {
        int origin = 0, target = 0;
        double t = 0;
        Sample(buffer, localTimeline, origin, target, t);
        return origin;
    }

    template <Snapshot T>
    static void StepInterpolation(SnapshotBuffer<T>& buffer, double localTimeline, T& start, T& end, double& t) {
        int origin = 0, target = 0;
        Sample(buffer, localTimeline, origin, target, t);
        start = buffer[static_cast<std::size_t>(origin)];
        end = buffer[static_cast<std::size_t>(target)];
        RemoveConsumed(buffer, origin);
    }
    template <Snapshot T>
    static void StepInterpolation(SnapshotBuffer<T>& buffer, double localTimeline) {
        RemoveConsumed(buffer, Sample(buffer, localTimeline));
    }

private:
    // The count shrinks with every removal, so one call removes min(origin, ceil(n / 2)); the
    // rest goes in later calls.
    template <Snapshot T>
    static void RemoveConsumed(SnapshotBuffer<T>& buffer, int origin) {
        for (int i = 0; i < origin && i < static_cast<int>(buffer.Count()); ++i) buffer.RemoveFirst();
    }
};

}  // namespace Corvane::Net
