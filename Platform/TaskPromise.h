#pragma once
// The part of a routine's state that the frame loop looks at: who owns the routine. A routine
// that is a member function of an Engine::Object (a behaviour's own routine), or whose first
// parameter is an Engine::Object reference, belongs to that object: once the object is
// destroyed, the routine is never resumed again (it is abandoned where it waits, like the engine
// stops a behaviour's routines with it). Other routines belong to no one.
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>

#include "Platform/Object.h"

namespace Engine::detail {

void LogUnobservedTaskError(std::exception_ptr error);

struct TaskPromiseBase {
    TaskPromiseBase() = default;
    // Pointer convertibility rather than is_base_of: a lambda's closure type is still incomplete
    // inside its own body, and a pointer type is always complete.
    template <class Self, class... A>
        requires std::is_convertible_v<std::remove_cvref_t<Self>*, const Object*>
    explicit TaskPromiseBase(Self& self, A&...) : owner(LifeOf(&self)) {}
    template <class First, class... A>
        requires(!std::is_convertible_v<std::remove_cvref_t<First>*, const Object*>)
    explicit TaskPromiseBase(First&, A&...) {}

    std::coroutine_handle<> continuation;
    std::shared_ptr<ObjectLife> continuationOwner;
    std::shared_ptr<ObjectLife> owner;
    std::exception_ptr error;
    bool done = false;
    bool detached = false;
    bool observed = false;

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

/// The owner of the routine behind `handle` (null when it has none or is not a Task).
template <class P>
std::shared_ptr<ObjectLife> OwnerOf(std::coroutine_handle<P> handle) {
    if constexpr (std::is_base_of_v<TaskPromiseBase, P>)
        return handle.promise().owner;
    else
        return nullptr;
}

/// Whether a routine with this owner must not be resumed any more.
inline bool IsGone(const std::shared_ptr<ObjectLife>& owner) { return owner && (owner->destroyed || !owner->object); }

} // namespace Engine::detail
