#pragma once
// Camera: the model of a camera component (what it clears, field of view, draw order). Headless:
// the window back end does not render scene cameras; the state is kept for the game and the
// debugger.
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Reflection/Enum.h>

namespace Engine {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
ENGINE_ENUM(CameraClearFlags, Skybox, SolidColor, Depth, Nothing)

class Camera : public Behaviour {
public:
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    /// Vertical field of view in degrees (1 … 179).
    float fieldOfView = 60.0f;
    /// Cameras with a higher depth draw on top of lower ones.
    float depth = 0.0f;
};

}  // namespace Engine
