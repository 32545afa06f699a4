#pragma once
// The timed samples of snapshot interpolation. Every record has a `remoteTime` (the sender's
// clock, the key of its buffer) and a `localTime` (this side's clock when it was received or
// made). SnapshotTime carries nothing else and steers the connections' timelines;
// SnapshotTransform carries a local transform for the network transform component.
#include <corvane/platform/Math/Math.h>

namespace Corvane::Net {

/// What a record must give to live in a SnapshotBuffer.
template <class T>
concept Snapshot = requires(const T& snapshot) {
    { snapshot.remoteTime } -> std::convertible_to<double>;
    { snapshot.localTime } -> std::convertible_to<double>;
};

struct SnapshotTime {
    double localTime = 0;
    double remoteTime = 0;

    SnapshotTime() = default;
    SnapshotTime(double remoteTime, double localTime) : localTime(localTime), remoteTime(remoteTime) {}
};

struct SnapshotTransform {
    double remoteTime = 0;
    double localTime = 0;
    Engine::Vector3 position{0.0f};
    Engine::Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Engine::Vector3 localScale{1.0f};

    SnapshotTransform() = default;
    SnapshotTransform(double remoteTime, double localTime, Engine::Vector3 position, Engine::Quaternion rotation,
                      Engine::Vector3 localScale)
        : remoteTime(remoteTime),
          localTime(localTime),
          position(position),
          rotation(rotation),
          localScale(localScale) {}

    /// Unclamped: positions and scales are extrapolated linearly beyond [0, 1], rotations by
    /// spherical interpolation. The times of the result are 0.
    static SnapshotTransform Interpolate(const SnapshotTransform& start, const SnapshotTransform& end, double time);
};

}  // namespace Corvane::Net
