#pragma once
// StateMachineGate: the two conditions under which state machines refuse to change state: the
// core scene manager is loading a scene, or the owner's scene object is not active in the
// hierarchy. Kept out of the template so StateMachine.h stays light.

namespace Corvane::Interface {
class IEntity;
}

namespace Corvane {

class StateMachineGate {
public:
    /// GlobalManager.Scene.isLoading; false when there is no live global manager.
    static bool IsSceneLoading();
    /// Whether the owner's scene object exists and is active in the hierarchy.
    static bool IsOwnerActive(Interface::IEntity* owner);
};

}  // namespace Corvane
