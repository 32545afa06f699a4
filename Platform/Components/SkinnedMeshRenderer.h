#pragma once
// SkinnedMeshRenderer: draws a mesh bent by bones, the transforms of other scene objects (held by
// handle, not owned). Headless.
#include <vector>

#include "Platform/Components/Renderer.h"
#include "Platform/Handle.h"
#include "Platform/Transform.h"

namespace Engine {

class SkinnedMeshRenderer : public Renderer {
public:
    std::vector<Handle<Transform>> bones;
};

}  // namespace Engine
