#pragma once
// Renderer: base of the components that draw a mesh, switched with their own flag, with the
// shadow settings. Headless.
#include <corvane/platform/Component.h>
#include <corvane/platform/Reflection/Enum.h>

namespace Engine {

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };
ENGINE_ENUM(ShadowCastingMode, Off, On, TwoSided, ShadowsOnly)

class Renderer : public Component {
public:
    bool enabled = true;
    bool receiveShadows = true;
    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
};

}  // namespace Engine
