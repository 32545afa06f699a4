/*
 * Blends two transform samples into a new one by a caller-supplied fraction, leaving both inputs
 * untouched.
 */
#include <corvane/net/session/Snapshot.h>

#include <glm/gtc/quaternion.hpp>

namespace Corvane::Net {

SnapshotTransform SnapshotTransform::Interpolate(const SnapshotTransform& start, const SnapshotTransform& end,
                                                 double time) {
    const float t = static_cast<float>(time);
    SnapshotTransform result;
    result.position = start.position + (end.position - start.position) * t;
    // glm::slerp flips the sign of one quaternion when their dot product is negative, so the
    // rotation takes the shorter arc.
    result.rotation = glm::slerp(start.rotation, end.rotation, t);
    result.localScale = start.localScale + (end.localScale - start.localScale) * t;
    return result;
}

}  // namespace Corvane::Net
