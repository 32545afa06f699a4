#pragma once
// AsyncOperation<T>: an operation that finishes later, possibly on another thread (a file
// write, a web request, a scene load), with progress. Copies share one state. The producer calls
// Complete or Fail once, from any thread; a routine that co_awaits it resumes on the main thread
// in the frame loop, never on the producer's thread. Awaiting a finished operation does not
// suspend. Failing rethrows the error at the co_await. A routine whose owner was destroyed
// meanwhile is not resumed.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <corvane/platform/MainThread.h>
#include <corvane/platform/TaskPromise.h>

namespace Engine {

template <class T = void>
class AsyncOperation {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct State {
        std::mutex mutex;
        bool done = false;
        float progress = 0.0f;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<detail::Resumable> waiters;
        std::vector<std::function<void()>> completions;
    };

public:
    AsyncOperation() : state(std::make_shared<State>()) {}

    /// A finished operation.
    template <class U = T>
    requires(!std::is_void_v<U>) static AsyncOperation FromResult(U value) {
        AsyncOperation op;
        op.Complete(std::move(value));
        return op;
    }

    [[nodiscard]] bool isDone() const {
        std::lock_guard lock(state->mutex);
        return state->done;
    }
    [[nodiscard]] float progress() const {
        std::lock_guard lock(state->mutex);
        return state->progress;
    }
    void SetProgress(float value) {
        std::lock_guard lock(state->mutex);
        if (!state->done) state->progress = value;
    }

    /// Finishes the operation with a value (void: no argument). Later calls are ignored.
    template <class... V>
    void Complete(V&&... value) {
        Finish([&](State& s) {
            if constexpr (std::is_void_v<T>)
                s.value.emplace(true);
            else
                s.value.emplace(std::forward<V>(value)...);
        });
    }
    void Fail(std::exception_ptr error) {
        Finish([&](State& s) { s.error = std::move(error); });
    }

    /// Runs `callback` on the main thread once the operation is done (at once, through the
    /// main-thread queue, when it already is).
    void OnCompleted(std::function<void()> callback) {
        std::unique_lock lock(state->mutex);
        if (state->done) {
            lock.unlock();
            MainThread::Post(std::move(callback));
            return;
        }
        state->completions.push_back(std::move(callback));
    }

    /// The result of a finished operation; rethrows its error; throws std::logic_error when not done.
    decltype(auto) Result() const {
        std::lock_guard lock(state->mutex);
        if (!state->done) throw std::logic_error("AsyncOperation: not finished");
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*state->value);
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const {
            std::lock_guard lock(state->mutex);
            return state->done;
        }
        template <class P>
        bool await_suspend(std::coroutine_handle<P> handle) {
            std::lock_guard lock(state->mutex);
            if (state->done) return false;
            state->waiters.push_back(detail::MakeResumable(handle));
            return true;
        }
        auto await_resume() const {
            std::lock_guard lock(state->mutex);
            if (state->error) std::rethrow_exception(state->error);
            if constexpr (std::is_void_v<T>) {
                return;
            } else if constexpr (std::is_copy_constructible_v<T>) {
                return T(*state->value);
            } else {
                return T(std::move(*state->value));  // a move-only result goes to its first awaiter
            }
        }
    };
    Awaiter operator co_await() const { return Awaiter{state}; }

private:
    template <class F>
    void Finish(F&& store) {
        std::vector<detail::Resumable> waiters;
        std::vector<std::function<void()>> completions;
        {
            std::lock_guard lock(state->mutex);
            if (state->done) return;
            store(*state);
            state->done = true;
            state->progress = 1.0f;
            waiters.swap(state->waiters);
            completions.swap(state->completions);
        }
        for (auto& callback : completions) MainThread::Post(std::move(callback));
        for (auto& routine : waiters) MainThread::Post([routine] { routine.Run(); });
    }

    std::shared_ptr<State> state;
};

}  // namespace Engine
