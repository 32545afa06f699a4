#pragma once
// Half-line from an origin along a unit direction.
#include <corvane/platform/Math/Normalize.h>

namespace Engine {

struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f};

    Ray() = default;
    /// Normalises `dir` (see Normalize).
    Ray(Vector3 inOrigin, Vector3 dir) : origin(inOrigin), direction(Normalize(dir)) {}
    friend bool operator==(const Ray&, const Ray&) = default;
};

}  // namespace Engine
