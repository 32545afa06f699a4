#pragma once
// IState: one state of a state machine, told when it is entered, updated and left.

namespace Corvane::Interface {

class IEntity;
class IStateMachine;

class IState {
public:
    virtual ~IState() = default;
    /// Binds the state to its owner and machine (again, when a pooled state is reused).
    virtual void OnAwake(IEntity* owner, IStateMachine* machine) = 0;
    virtual void OnEnter() = 0;
    virtual void OnUpdate() = 0;
    virtual void OnExit() = 0;
};

}  // namespace Corvane::Interface
