#pragma once
// GetAwaiter: waiting on an engine asynchronous operation from a routine. The routine resumes
// on the main thread (from the frame loop) once the engine raises the operation's completion,
// and receives the operation itself; its result or error is read from it. A routine whose owner
// was destroyed meanwhile is not resumed, as with any other wait on an engine operation.
#include <coroutine>
#include <utility>

#include <corvane/platform/AsyncOperation.h>

namespace Corvane {

template <class T>
class OperationAwaiter {
public:
    explicit OperationAwaiter(Engine::AsyncOperation<T> operation)
        : operation(std::move(operation)), wait(this->operation.operator co_await()) {}

    bool await_ready() const { return wait.await_ready(); }
    // The operation's own wait keeps the routine's owner in view and gives the routine up when
    // that owner is gone, instead of resuming it on a destroyed object.
    template <class P>
    bool await_suspend(std::coroutine_handle<P> handle) {
        return wait.await_suspend(handle);
    }
    Engine::AsyncOperation<T> await_resume() const { return operation; }

private:
    Engine::AsyncOperation<T> operation;
    typename Engine::AsyncOperation<T>::Awaiter wait;
};

/// `co_await GetAwaiter(operation)` yields `operation` once it has finished.
template <class T>
OperationAwaiter<T> GetAwaiter(Engine::AsyncOperation<T> operation) {
    return OperationAwaiter<T>(std::move(operation));
}

}  // namespace Corvane
