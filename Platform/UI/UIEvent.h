#pragma once
// UIEvent: the listener list of a UI element (a button's click, a toggle's value change, an
// event-trigger entry). Listeners run in the order added; see CallbackList for the rules.
#include <cstddef>

#include "Platform/CallbackList.h"

namespace Engine {

template <class... Args>
class UIEvent {
public:
    void AddListener(Delegate<Args...> listener) { listeners.Add(std::move(listener)); }
    bool RemoveListener(const Delegate<Args...>& listener) { return listeners.Remove(listener); }
    void RemoveAllListeners() { listeners.Clear(); }
    [[nodiscard]] std::size_t listenerCount() const { return listeners.count(); }
    void Invoke(Args... args) const { listeners.Invoke(args...); }

private:
    CallbackList<Args...> listeners;
};

}  // namespace Engine
