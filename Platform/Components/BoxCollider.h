#pragma once
// BoxCollider: An axis-aligned box around `center` (local space).
#include <corvane/platform/Components/Collider.h>

namespace Engine {

class BoxCollider : public Collider {
public:
    Vector3 center{0.0f};
    Vector3 size{1.0f};
};

}  // namespace Engine
