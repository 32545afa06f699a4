#pragma once
// StatePoolEntry: how states sit in StreamPool. The pool table holds concrete, default-
// constructible objects, so each spare state travels in a small box, pushed and popped under
// the state's run-time type.
#include <memory>
#include <typeindex>

#include "Framework/StateMachine/IState.h"
#include "Framework/UtilsKit/StreamPool.h"

namespace Corvane {

struct StatePoolEntry {
    std::unique_ptr<Interface::IState> state;

    /// A spare TState from the pool, or a new one.
    template <class TState>
    static std::unique_ptr<Interface::IState> Pop() {
        auto entry = StreamPool::Pop<StatePoolEntry>(std::type_index(typeid(TState)), [] {
            auto made = std::make_unique<StatePoolEntry>();
            made->state = std::make_unique<TState>();
            return made.release();
        });
        if (!entry->state) entry->state = std::make_unique<TState>();
        return std::move(entry->state);
    }

    /// Gives `state` back under its run-time type.
    static void Push(std::unique_ptr<Interface::IState> state) {
        if (!state) return;
        const std::type_index type(typeid(*state));
        auto entry = std::make_unique<StatePoolEntry>();
        entry->state = std::move(state);
        StreamPool::Push<StatePoolEntry>(std::move(entry), type);
    }
};

}  // namespace Corvane
