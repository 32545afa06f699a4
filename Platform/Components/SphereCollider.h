#pragma once
// SphereCollider: A sphere of `radius` around `center` (local space).
#include <corvane/platform/Components/Collider.h>

namespace Engine {

class SphereCollider : public Collider {
public:
    Vector3 center{0.0f};
    float radius = 0.5f;
};

}  // namespace Engine
