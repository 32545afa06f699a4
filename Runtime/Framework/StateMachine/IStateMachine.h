#pragma once
// IStateMachine: a machine holding one state object per key type and switching between them.
// The generic operations are thin wrappers over the virtual ones keyed by run-time type.
#include <memory>
#include <type_traits>
#include <typeindex>

#include <corvane/framework/StateMachine/IState.h>
#include <corvane/framework/UtilsKit/StreamPool.h>
#include <corvane/platform/Reflection/Bases.h>

namespace Corvane::Interface {

class IStateMachine {
public:
    /// Every implementation is known to the reflection registry as a state machine.
    using ReflectedBases = Engine::Bases<IStateMachine>;

    virtual ~IStateMachine() = default;

    /// True when there is a current state and its run-time type is exactly T.
    template <class T>
    bool IsActive() const {
        return IsActive(std::type_index(typeid(T)));
    }
    /// Adds a (pooled) T under the key T, replacing any earlier entry.
    template <class T>
    void AddState() {
        AddState<T, T>();
    }
    /// Adds a (pooled) TState under the key TKey (an interface or base of it).
    template <class TKey, class TState>
    void AddState() {
        static_assert(std::is_base_of_v<IState, TState>, "states implement IState");
        static_assert(std::is_base_of_v<TKey, TState> || std::is_same_v<TKey, TState>, "TState must be a TKey");
        AddState(std::type_index(typeid(TKey)), StreamPool::Pop<IState, TState>());
    }
    /// Leaves the current state and enters the one under T (refused while a scene loads or the
    /// owner is inactive). Throws std::out_of_range for a key never added.
    template <class T>
    void ChangeState() {
        ChangeState(std::type_index(typeid(T)));
    }

    virtual bool IsActive(std::type_index type) const = 0;
    virtual void AddState(std::type_index key, std::unique_ptr<IState> state) = 0;
    virtual void ChangeState(std::type_index key) = 0;
};

}  // namespace Corvane::Interface
