#pragma once
// CapsuleCollider: A capsule around `center` along axis `direction` (0 = x, 1 = y, 2 = z).
#include <corvane/platform/Components/Collider.h>

namespace Engine {

class CapsuleCollider : public Collider {
public:
    Vector3 center{0.0f};
    int direction = 1;
    float height = 2.0f;
    float radius = 0.5f;
};

}  // namespace Engine
