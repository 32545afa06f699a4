#pragma once
// Task<T>: an asynchronous routine (C++20 coroutine) run on the main thread. A task starts at
// once and runs until its first co_await that has to wait; it resumes from the frame loop
// (NextFrame, WaitSeconds, AsyncOperation, another Task...). Dropping a Task does not stop the
// routine: it runs on and frees itself when it ends (an error it throws is then logged). A task
// that is kept can be awaited by another routine (its result or error passes to the awaiter) or
// polled with IsCompleted/Result. Main thread only.
// A behaviour's own routine (a member function) stops with it: once the behaviour is destroyed it
// is never resumed (see TaskPromise.h).
// A coroutine lambda must take what it uses as parameters, not captures: the lambda object is a
// temporary that dies at the first suspension, its captures with it.
#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <corvane/platform/TaskPromise.h>

namespace Engine {

namespace detail {
template <class Promise>
struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        auto& promise = handle.promise();
        promise.done = true;
        if (promise.continuation) {
            // The awaiting routine's owner died meanwhile: it is given up, not resumed (which may
            // free this routine too, so nothing here is touched afterwards).
            if (IsGone(promise.continuationOwner)) {
                if (promise.continuationAbandon) promise.continuationAbandon(promise.continuation.address());
                return std::noop_coroutine();
            }
            return promise.continuation;
        }
        if (promise.detached) {
            if (promise.error) LogUnobservedTaskError(promise.error);
            handle.destroy();
        }
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

// How a routine hands back its result: kept for Task<T>, nothing for Task<void>.
template <class T>
struct TaskResult {
    std::optional<T> value;
    template <class U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
};
template <>
struct TaskResult<void> {
    void return_void() {}
};
}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskPromiseBase, detail::TaskResult<T> {
        using TaskPromiseBase::TaskPromiseBase;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        detail::FinalAwaiter<promise_type> final_suspend() noexcept { return {}; }
    };

    Task() = default;
    Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            handle = std::exchange(other.handle, {});
        }
        return *this;
    }
    ~Task() { Release(); }

    [[nodiscard]] bool IsCompleted() const { return handle && handle.promise().done; }
    [[nodiscard]] bool IsFaulted() const { return IsCompleted() && handle.promise().error; }
    /// The result of a finished task; rethrows its error; std::logic_error when not finished.
    std::add_lvalue_reference_t<T> Result() {
        if (!IsCompleted()) throw std::logic_error("Task: not finished");
        handle.promise().observed = true;
        if (handle.promise().error) std::rethrow_exception(handle.promise().error);
        if constexpr (!std::is_void_v<T>) return *handle.promise().value;
    }

    auto operator co_await() && noexcept { return Awaiter{handle}; }
    auto operator co_await() & noexcept { return Awaiter{handle}; }

private:
    struct Awaiter {
        std::coroutine_handle<promise_type> handle;
        bool await_ready() const noexcept { return !handle || handle.promise().done; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> awaiting) noexcept {
            auto resumable = detail::MakeResumable(awaiting);
            auto& promise = handle.promise();
            promise.continuation = awaiting;
            promise.continuationOwner = std::move(resumable.owner);
            promise.continuationAbandon = resumable.abandon;
        }
        T await_resume() {
            // Awaiting an empty Task<void> is a no-op; an empty Task<T> has no value to give.
            if (!handle) {
                if constexpr (std::is_void_v<T>)
                    return;
                else
                    throw std::logic_error("Task: awaiting an empty task");
            }
            auto& promise = handle.promise();
            promise.observed = true;
            if (promise.error) std::rethrow_exception(promise.error);
            if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
        }
    };

    explicit Task(std::coroutine_handle<promise_type> h) : handle(h) {}
    void Release() {
        if (!handle) return;
        auto& promise = handle.promise();
        if (promise.done || promise.abandoned) {
            if (promise.done && promise.error && !promise.observed) detail::LogUnobservedTaskError(promise.error);
            handle.destroy();
        } else {
            promise.detached = true;
        }
        handle = {};
    }

    std::coroutine_handle<promise_type> handle;
};

}  // namespace Engine
