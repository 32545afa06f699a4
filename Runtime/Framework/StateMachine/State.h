#pragma once
// State<T>: base of the states of a machine whose owner is a T. Derived states implement
// OnEnter, OnUpdate and OnExit; `owner` and `machine` are set by the machine (and set again
// when a pooled state is handed to another machine).
#include <stdexcept>
#include <type_traits>

#include <corvane/framework/StateMachine/IState.h>

namespace Corvane {

template <class T>
class State : public Interface::IState {
public:
    /// The entity that owns the machine.
    [[nodiscard]] T* owner() const { return owner_; }
    /// The machine holding this state.
    [[nodiscard]] Interface::IStateMachine* machine() const { return machine_; }

protected:
    void OnEnter() override = 0;
    void OnUpdate() override = 0;
    void OnExit() override = 0;

private:
    void OnAwake(Interface::IEntity* entity, Interface::IStateMachine* stateMachine) final {
        T* typed = nullptr;
        if (entity) {
            typed = dynamic_cast<T*>(entity);
            if (!typed) throw std::invalid_argument("state owner is not of the state's entity type");
        }
        owner_ = typed;
        machine_ = stateMachine;
    }

    T* owner_ = nullptr;
    Interface::IStateMachine* machine_ = nullptr;
};

}  // namespace Corvane
