#include <corvane/platform/Components/CharacterController.h>

#include <corvane/platform/Time.h>
#include <corvane/platform/Transform.h>

namespace Engine {

void CharacterController::Move(const Vector3& motion) {
    Transform* t = transform();
    if (!t || !enabled) return;
    const Vector3 from = t->position();
    Vector3 to = from + motion;
    grounded = false;
    if (to.y <= 0.0f) {
        to.y = 0.0f;
        grounded = true;
    }
    t->SetPosition(to);
    const float dt = Time::deltaTime();
    lastVelocity = dt > 0.0f ? (to - from) / dt : Vector3{0.0f};
}

}  // namespace Engine
