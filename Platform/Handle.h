#pragma once
// Handle<T>: a non-owning reference to a platform-owned object that answers "null or destroyed"
// at any time. It turns null the moment its target is destroyed, though the memory stays until
// the end of the frame. Keep handles, not raw pointers, in anything that can outlive the target.
#include <cstddef>
#include <memory>
#include <type_traits>

#include <corvane/platform/Object.h>

namespace Engine {

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    /// From an object (or an interface of one); `T` must be reachable from an Engine::Object.
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(U* object)
        : target(object), life(object ? LifeOfTarget(object) : nullptr) {}
    /// For an interface pointer whose object's life record is known.
    Handle(T* object, std::shared_ptr<ObjectLife> record) : target(object), life(std::move(record)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other) : target(other.target), life(other.life) {}

    /// The target, or null when unset or destroyed.
    [[nodiscard]] T* get() const { return life && !life->destroyed && life->object ? target : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    [[nodiscard]] bool IsAlive() const { return get() != nullptr; }
    /// True for a handle that was set and whose target has since been destroyed.
    [[nodiscard]] bool IsDestroyed() const { return life && (life->destroyed || !life->object); }
    /// The pointer the handle was made from, alive or not (for identity only; never dereference).
    [[nodiscard]] const T* identity() const { return target; }
    void Reset() {
        target = nullptr;
        life.reset();
    }

    friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }
    template <class U>
    friend bool operator==(const Handle& a, const Handle<U>& b) {
        return a.get() == b.get();
    }
    friend bool operator==(const Handle& a, const T* b) { return a.get() == b; }

private:
    template <class U>
    friend class Handle;

    template <class U>
    static std::shared_ptr<ObjectLife> LifeOfTarget(U* object) {
        if constexpr (std::is_base_of_v<Object, U>) {
            return LifeOf(object);
        } else {
            // An interface (IEntity and the like): cross-cast to the object that implements it.
            static_assert(std::is_polymorphic_v<U>, "a handle needs an Engine::Object behind its target");
            return LifeOf(dynamic_cast<const Object*>(object));
        }
    }

    T* target = nullptr;
    std::shared_ptr<ObjectLife> life;
};

}  // namespace Engine
