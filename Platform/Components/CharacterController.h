#pragma once
// CharacterController: a capsule-shaped collider that a game moves with Move. Without a physics
// world it stands on one ground plane at y = 0: a move that would go below it stops there and
// leaves the controller grounded. `velocity` is the last move divided by its frame time.
#include <corvane/platform/Components/Collider.h>

namespace Engine {

class CharacterController : public Collider {
public:
    Vector3 center{0.0f};
    float height = 2.0f;
    float radius = 0.5f;

    /// Moves the scene object by `motion` (world space) in this frame.
    void Move(const Vector3& motion);
    [[nodiscard]] bool isGrounded() const { return grounded; }
    [[nodiscard]] const Vector3& velocity() const { return lastVelocity; }

private:
    bool grounded = false;
    Vector3 lastVelocity{0.0f};
};

}  // namespace Engine
