#pragma once
// IState: one state of a state machine, told when it is entered, updated and left.
#include <corvane/platform/Reflection/Bases.h>

namespace Corvane::Interface {

class IEntity;
class IStateMachine;

class IState {
public:
    /// Every implementation is known to the reflection registry as a state.
    using ReflectedBases = Engine::Bases<IState>;

    virtual ~IState() = default;
    /// Binds the state to its owner and machine (again, when a pooled state is reused).
    virtual void OnAwake(IEntity* owner, IStateMachine* machine) = 0;
    virtual void OnEnter() = 0;
    virtual void OnUpdate() = 0;
    virtual void OnExit() = 0;
};

}  // namespace Corvane::Interface
