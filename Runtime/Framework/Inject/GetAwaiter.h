#pragma once
// GetAwaiter: waiting on an engine asynchronous operation from a routine. The routine resumes
// on the main thread (from the frame loop) once the engine raises the operation's completion,
// and receives the operation itself; its result or error is read from it.
#include <coroutine>
#include <utility>

#include "Platform/AsyncOperation.h"

namespace Corvane {

template <class T>
class OperationAwaiter {
public:
    explicit OperationAwaiter(Engine::AsyncOperation<T> operation) : operation(std::move(operation)) {}

    bool await_ready() const { return operation.isDone(); }
    void await_suspend(std::coroutine_handle<> handle) {
        operation.OnCompleted([handle] { handle.resume(); });
    }
    Engine::AsyncOperation<T> await_resume() const { return operation; }

private:
    Engine::AsyncOperation<T> operation;
};

/// `co_await GetAwaiter(operation)` yields `operation` once it has finished.
template <class T>
OperationAwaiter<T> GetAwaiter(Engine::AsyncOperation<T> operation) {
    return OperationAwaiter<T>(std::move(operation));
}

}  // namespace Corvane
