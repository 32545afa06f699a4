#pragma once
// UIEvent: the listener list of a UI element (a button's click, a toggle's value change, an
// event-trigger entry). Listeners run in the order added; see CallbackList for the rules. Besides
// the listeners added by code, an event stores persistent listeners (target object and method
// name, as content wires them); they run first, in the order stored.
#include <any>
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <corvane/platform/CallbackList.h>
#include <corvane/platform/UI/PersistentListener.h>

namespace Engine {

template <class... Args>
class UIEvent {
public:
    void AddListener(Delegate<Args...> listener) { listeners.Add(std::move(listener)); }
    bool RemoveListener(const Delegate<Args...>& listener) { return listeners.Remove(listener); }
    void RemoveAllListeners() { listeners.Clear(); }
    [[nodiscard]] std::size_t listenerCount() const { return listeners.count(); }
    void Invoke(Args... args) const {
        if (!persistent.empty()) {
            const std::array<std::any, sizeof...(Args)> boxed{std::any(std::decay_t<Args>(args))...};
            for (const auto& listener : persistent) listener.Invoke(boxed);
        }
        listeners.Invoke(args...);
    }

    /// Stores a listener that calls `methodName` on `target` by reflection.
    void AddPersistentListener(Object* target, std::string methodName) {
        persistent.push_back(PersistentListener{Handle<Object>(target), std::move(methodName)});
    }
    [[nodiscard]] const std::vector<PersistentListener>& persistentListeners() const { return persistent; }

private:
    CallbackList<Args...> listeners;
    std::vector<PersistentListener> persistent;
};

}  // namespace Engine
