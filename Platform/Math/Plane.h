#pragma once
// Plane given by a unit normal and its signed distance from the origin.
#include <corvane/platform/Math/Normalize.h>

namespace Engine {

struct Plane {
    Vector3 normal{0.0f};
    float distance = 0;

    Plane() = default;
    /// Normalises `normal` (see Normalize); `distance` is kept as given.
    Plane(Vector3 inNormal, float d) : normal(Normalize(inNormal)), distance(d) {}
    friend bool operator==(const Plane&, const Plane&) = default;
};

}  // namespace Engine
