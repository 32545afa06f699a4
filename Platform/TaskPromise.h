#pragma once
// The part of a routine's state that the frame loop looks at: who owns the routine. A routine
// that is a member function of an Engine::Object (a behaviour's own routine), or whose first
// parameter is an Engine::Object reference, belongs to that object: once the object is
// destroyed, the routine is never resumed again (it is abandoned where it waits, like the engine
// stops a behaviour's routines with it). Other routines belong to no one.
// An abandoned routine is freed as soon as nobody holds its Task (at once when it was dropped,
// else when its Task is destroyed), and the routine awaiting it, if any, is abandoned with it.
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>

#include <corvane/platform/Object.h>

namespace Engine::detail {

void LogUnobservedTaskError(std::exception_ptr error);

struct TaskPromiseBase {
    TaskPromiseBase() = default;
    // Pointer convertibility rather than is_base_of: a lambda's closure type is still incomplete
    // inside its own body, and a pointer type is always complete.
    template <class Self, class... A>
    requires std::is_convertible_v < std::remove_cvref_t<Self>
    *, const Object* > explicit TaskPromiseBase(Self& self, A&...) : owner(LifeOf(&self)) {}
    template <class First, class... A>
    requires(!std::is_convertible_v<std::remove_cvref_t<First>*, const Object*>) explicit TaskPromiseBase(First&,
                                                                                                          A&...) {}

    std::coroutine_handle<> continuation;
    std::shared_ptr<ObjectLife> continuationOwner;
    void (*continuationAbandon)(void* address) = nullptr;
    std::shared_ptr<ObjectLife> owner;
    std::exception_ptr error;
    bool done = false;
    bool abandoned = false;
    bool detached = false;
    bool observed = false;

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

/// Whether a routine with this owner must not be resumed any more.
inline bool IsGone(const std::shared_ptr<ObjectLife>& owner) { return owner && (owner->destroyed || !owner->object); }

/// Gives up a suspended routine: frees it when nobody holds its Task, else marks it so its Task
/// frees it; then gives up the routine awaiting it.
template <class P>
void AbandonRoutine(void* address) {
    auto handle = std::coroutine_handle<P>::from_address(address);
    auto& promise = handle.promise();
    promise.abandoned = true;
    const auto parent = promise.continuation;
    const auto parentAbandon = promise.continuationAbandon;
    if (promise.detached) handle.destroy();
    if (parent && parentAbandon) parentAbandon(parent.address());
}

/// A suspended routine as the frame loop keeps it: the handle, its owner, and how to give it up.
struct Resumable {
    std::coroutine_handle<> handle;
    std::shared_ptr<ObjectLife> owner;
    void (*abandon)(void* address) = nullptr;

    [[nodiscard]] bool Gone() const { return IsGone(owner); }
    void Abandon() const {
        if (abandon) abandon(handle.address());
    }
    /// Resumes the routine, or gives it up when its owner is gone.
    void Run() const {
        if (Gone())
            Abandon();
        else
            handle.resume();
    }
};

template <class P>
Resumable MakeResumable(std::coroutine_handle<P> handle) {
    if constexpr (std::is_base_of_v<TaskPromiseBase, P>)
        return Resumable{handle, handle.promise().owner, &AbandonRoutine<P>};
    else
        return Resumable{handle, nullptr, nullptr};
}

}  // namespace Engine::detail
