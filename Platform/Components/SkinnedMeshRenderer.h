#pragma once
// SkinnedMeshRenderer: draws a mesh bent by bones, the transforms of other scene objects (held by
// handle, not owned). Headless.
#include <vector>

#include <corvane/platform/Components/Renderer.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Transform.h>

namespace Engine {

class SkinnedMeshRenderer : public Renderer {
public:
    std::vector<Handle<Transform>> bones;
};

}  // namespace Engine
