#pragma once
// MeshCollider: A collider shaped like its object's mesh; `convex` uses the mesh's convex hull.
#include <corvane/platform/Components/Collider.h>

namespace Engine {

class MeshCollider : public Collider {
public:
    bool convex = false;
};

}  // namespace Engine
