#pragma once
// RigidBody: the model of a body moved by physics (gravity, kinematic flag, velocity). The
// stand-in has no physics world; the state is data for the game and the debugger.
#include <corvane/platform/Component.h>
#include <corvane/platform/Math/Math.h>

namespace Engine {

class RigidBody : public Component {
public:
    bool useGravity = true;
    /// Moved by the game only, not by forces.
    bool isKinematic = false;
    Vector3 velocity{0.0f};
};

}  // namespace Engine
