#pragma once
// Worker: runs blocking work (file writes, socket receives, requests) on a small pool of
// background threads and reports through an AsyncOperation, whose awaiters resume on the main
// thread. The threads start on first use; the quit (and a platform reset) joins them after every
// queued job has run, and the next job starts them again. At exit they are joined before any
// other platform state dies, so a job finishing late still finds the main-thread queue and log.
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include <corvane/platform/AsyncOperation.h>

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

private:
    friend class Application;
    /// Runs every queued job and joins the threads (not from a worker thread: there it does nothing).
    static void Join();
};

}  // namespace Engine
