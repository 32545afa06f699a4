#pragma once
// StateMachine<T>: a framework component of a T entity that holds one pooled state per key
// type and switches between them. It does not run by itself: the owner calls OnUpdate once per
// frame. State changes are refused while the core scene manager is loading a scene and while
// the owner's scene object is inactive. Destroying the machine returns its states to the pool.
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include <corvane/framework/Entity/Component.h>
#include <corvane/framework/StateMachine/IStateMachine.h>
#include <corvane/framework/StateMachine/StateMachineGate.h>

namespace Corvane {

template <class T>
class StateMachine : public Component<T>, public Interface::IStateMachine {
public:
    using ReflectedBases = Engine::Bases<ComponentBase, Interface::IStateMachine>;

    using Interface::IStateMachine::AddState;
    using Interface::IStateMachine::ChangeState;
    using Interface::IStateMachine::IsActive;

    /// Forwards to the current state's OnUpdate.
    void OnUpdate() {
        if (state) state->OnUpdate();
    }

    /// The current state, or null.
    [[nodiscard]] Interface::IState* current() const { return state; }
    [[nodiscard]] std::size_t stateCount() const { return states.size(); }

    bool IsActive(std::type_index type) const override { return state && std::type_index(typeid(*state)) == type; }

    void AddState(std::type_index key, std::unique_ptr<Interface::IState> added) override {
        if (!added) return;
        added->OnAwake(this->owner(), this);
        auto& slot = states[key];
        // A replaced state leaves the pool's cycle; when it is the current one it stays alive
        // until the machine leaves it, so `state` never points at freed memory.
        if (slot && slot.get() == state) retired = std::move(slot);
        slot = std::move(added);
    }

    void ChangeState(std::type_index key) override {
        if (StateMachineGate::IsSceneLoading()) return;
        if (!StateMachineGate::IsOwnerActive(this->owner())) return;
        if (state) state->OnExit();
        auto it = states.find(key);
        if (it == states.end()) throw std::out_of_range("ChangeState to a state that was never added");
        state = it->second.get();
        retired.reset();
        state->OnEnter();
    }

protected:
    /// Returns every state to the pool under its run-time type. The current state is not exited.
    void OnDestroy() override {
        for (auto& entry : states) {
            if (!entry.second) continue;
            const Interface::IState& held = *entry.second;
            const std::type_index type(typeid(held));
            StreamPool::Push<Interface::IState>(std::move(entry.second), type);
        }
        states.clear();
        retired.reset();
        state = nullptr;  // pooled now; nothing may reach it through this machine
    }

private:
    std::unordered_map<std::type_index, std::unique_ptr<Interface::IState>> states;
    Interface::IState* state = nullptr;
    std::unique_ptr<Interface::IState> retired;
};

}  // namespace Corvane
