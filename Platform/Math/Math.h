#pragma once
// Engine math kinds. Vectors and quaternions are GLM's; colours are plain records.
#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;  // GLM stores (w, x, y, z) and constructs as quat(w, x, y, z)
using Vector2Int = glm::ivec2;
using Vector3Int = glm::ivec3;
/// Column-major 4x4 matrix: m[column][row], stored column by column.
using Matrix4x4 = glm::mat4;

/// Colour with float channels in [0, 1].
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

/// Colour with byte channels.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace Engine
