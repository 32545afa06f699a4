#pragma once
// StreamPool: the process-wide table of plain-object pools keyed by type (network writers
// and readers, timers, states). Main thread only; no lock.
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include <corvane/framework/BaseKit/Pool.h>

namespace Corvane {

class StreamPool {
public:
    using Table = std::unordered_map<std::type_index, std::unique_ptr<Interface::IPool<>>>;

    /// A spare T, or a new default-constructed one. Never creates a pool.
    template <class T>
    static std::unique_ptr<T> Pop() {
        return Pop<T, T>();
    }

    /// Keyed form: pops under the run-time type `U` (T or derived from it) and returns it as T.
    template <class T, class U>
    static std::unique_ptr<T> Pop() {
        static_assert(std::is_base_of_v<T, U>, "the key type must be T or derive from it");
        static_assert(IsPoolConstructible<U>, "a fresh object of the key type must be default-constructible");
        if (auto* pool = Cached<T, U>(); pool && pool->count() > 0) return pool->Pop();
        return std::make_unique<U>();
    }

    /// Keyed form with a run-time key: `make` builds a new object of that type when none is spare.
    template <class T, class Make>
    static std::unique_ptr<T> Pop(std::type_index type, Make&& make) {
        if (auto* pool = Find<T>(type); pool && pool->count() > 0) return pool->Pop();
        return std::unique_ptr<T>(make());
    }

    /// Gives `obj` back under T; the first push of a type creates its pool.
    template <class T>
    static bool Push(std::unique_ptr<T> obj) {
        if (auto* pool = Cached<T, T>()) return pool->Push(std::move(obj));
        return Push<T>(std::move(obj), std::type_index(typeid(T)));
    }

    /// Keyed form: pushes under `type` (normally the object's run-time type). Objects pushed
    /// this way come back only through the keyed Pop with the same type.
    template <class T>
    static bool Push(std::unique_ptr<T> obj, std::type_index type) {
        auto& slot = streams()[type];
        if (!slot) slot = std::make_unique<Pool<T>>();
        // A key used with another static type keeps its pool; the object is simply dropped.
        auto* pool = dynamic_cast<Pool<T>*>(slot.get());
        return pool && pool->Push(std::move(obj));
    }

    /// The table itself, for inspection (debugger, tests).
    static const Table& Streams() { return streams(); }

private:
    // Each key holds a Pool of the static type it was first pushed with.
    template <class T>
    static Pool<T>* Find(std::type_index type) {
        auto it = streams().find(type);
        return it == streams().end() ? nullptr : dynamic_cast<Pool<T>*>(it->second.get());
    }

    // The pool under the compile-time key U, remembered per (T, U) once it exists so that the
    // hot path (a writer per message) skips hashing the type. Pools are never removed, so the
    // pointer stays valid for the whole run.
    template <class T, class U>
    static Pool<T>* Cached() {
        static Pool<T>* pool = nullptr;
        if (!pool) pool = Find<T>(std::type_index(typeid(U)));
        return pool;
    }

    // Created empty at first use, never emptied, and never destroyed: objects are returned from
    // destructors too, and one of those may run during the process's exit after a table with
    // static lifetime would be gone (the spares are the system's to reclaim then).
    static Table& streams() {
        static Table& table = *new Table;
        return table;
    }
};

}  // namespace Corvane
