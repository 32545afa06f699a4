#pragma once
// Worker: runs blocking work (file writes, socket receives, requests) on a small pool of
// background threads and reports through an AsyncOperation, whose awaiters resume on the main
// thread. The pool is created on first use and joined at exit.
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "Platform/AsyncOperation.h"

namespace Engine {

class Worker {
public:
    /// Runs `work` on a worker thread; the operation completes with its result or fails with its error.
    template <class F, class R = std::invoke_result_t<F&>>
    static AsyncOperation<R> Run(F work) {
        AsyncOperation<R> op;
        Enqueue([op, work = std::move(work)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    work();
                    op.Complete();
                } else {
                    op.Complete(work());
                }
            } catch (...) {
                op.Fail(std::current_exception());
            }
        });
        return op;
    }

    static void Enqueue(std::function<void()> job);
};

}  // namespace Engine
