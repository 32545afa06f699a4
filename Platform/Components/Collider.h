#pragma once
// Collider: base of the collision shapes. A collider is switched on and off with its own flag (it
// has no moments); a trigger reports overlaps instead of blocking. There is no physics
// simulation in the stand-in: the shapes are data for the game and the debugger.
#include <corvane/platform/Component.h>
#include <corvane/platform/Math/Math.h>

namespace Engine {

class Collider : public Component {
public:
    bool enabled = true;
    bool isTrigger = false;
};

}  // namespace Engine
