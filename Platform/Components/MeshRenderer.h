#pragma once
// MeshRenderer: draws the mesh of its object's mesh filter. Headless.
#include <corvane/platform/Components/Renderer.h>

namespace Engine {

class MeshRenderer : public Renderer {};

}  // namespace Engine
