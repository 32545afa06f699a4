#pragma once
// Light: the model of a light source (kind, intensity, reach, cone, shadows). Headless.
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Reflection/Enum.h>

namespace Engine {

enum class LightType { Spot, Directional, Point, Area };
ENGINE_ENUM(LightType, Spot, Directional, Point, Area)

enum class LightShadows { None, Hard, Soft };
ENGINE_ENUM(LightShadows, None, Hard, Soft)

class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    float intensity = 1.0f;
    float range = 10.0f;
    /// Cone angle of a spot light in degrees.
    float spotAngle = 30.0f;
    LightShadows shadows = LightShadows::None;
};

}  // namespace Engine
