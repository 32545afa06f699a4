#pragma once
// The engine's normalisation rule: a vector shorter than 1e-5 normalises to zero instead of
// blowing up, so planes and rays built from degenerate input stay finite.
#include <glm/geometric.hpp>

#include <corvane/platform/Math/Math.h>

namespace Engine {

inline Vector3 Normalize(Vector3 value) {
    const float length = glm::length(value);
    return length > 1e-5f ? value / length : Vector3(0.0f);
}

}  // namespace Engine
