#pragma once
// EventManager: the typed publish-subscribe hub. Invoke<T> calls every listener of T in the order
// they registered, synchronously, with a copy of the message. Listeners are borrowed, not owned:
// a listener removes itself before it dies (engine objects that forget are skipped once destroyed).
// Main thread only.
#include <memory>
#include <typeindex>
#include <unordered_map>

#include <corvane/framework/BaseKit/IEvent.h>
#include <corvane/platform/CallbackList.h>

namespace Corvane::Core {

class EventManager {
public:
    /// The listeners of one event type.
    template <class T>
    class Event : public Interface::IEvent<> {
    public:
        Engine::CallbackList<T> OnExecute;
    };

    EventManager() = default;
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    template <Interface::EventType T>
    void Listen(Interface::IEvent<T>* listener) {
        auto& slot = observers[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<Entry<T>>();
        static_cast<Entry<T>*>(slot.get())->event.OnExecute.Add(Bind(listener));
    }

    /// Takes out the most recently added registration of `listener` for T.
    template <Interface::EventType T>
    void Remove(Interface::IEvent<T>* listener) {
        if (auto* entry = Find<T>()) entry->OnExecute.Remove(Bind(listener));
    }

    /// Calls the listeners of T; an exception from a listener ends the call and reaches the caller.
    template <Interface::EventType T>
    void Invoke(const T& message) {
        if (auto* entry = Find<T>()) entry->OnExecute.Invoke(message);
    }

    /// The entry of T, or null when nothing ever listened to T.
    template <Interface::EventType T>
    Event<T>* Find() {
        auto it = observers.find(std::type_index(typeid(T)));
        return it == observers.end() ? nullptr : &static_cast<Entry<T>*>(it->second.get())->event;
    }

    [[nodiscard]] std::size_t typeCount() const { return observers.size(); }

    void OnEnable() {}
    /// Drops every listener of every type.
    void OnDisable() { observers.clear(); }

private:
    struct EntryBase {
        virtual ~EntryBase() = default;
    };
    template <class T>
    struct Entry : EntryBase {
        Event<T> event;
    };

    template <class T>
    static Engine::Delegate<T> Bind(Interface::IEvent<T>* listener) {
        return Engine::Delegate<T>(listener, &Interface::IEvent<T>::Execute);
    }

    std::unordered_map<std::type_index, std::unique_ptr<EntryBase>> observers;
};

}  // namespace Corvane::Core
