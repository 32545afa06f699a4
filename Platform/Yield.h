#pragma once
// What a routine (Task) can wait for in the frame loop. All of them resume on the main thread at
// the frame's resume point (after the frame steps, before the late steps), except
// WaitForEndOfFrame, which resumes after the late network step.
//   co_await NextFrame{};                 the next frame
//   co_await WaitForSeconds{0.5f};        0.5 s of game time (follows the time scale)
//   co_await WaitForSecondsRealtime{0.5f}; 0.5 s of unscaled time
//   co_await WaitUntil{[]{ return ready; }}; the first frame where the condition holds
//   co_await WaitForEndOfFrame{};         the end of this frame
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "Platform/TaskPromise.h"
#include "Platform/Time.h"

namespace Engine {

class CoroutineScheduler {
public:
    using Owner = std::shared_ptr<ObjectLife>;
    // A routine whose owner is destroyed by then is dropped instead of resumed.
    static void ResumeNextFrame(std::coroutine_handle<> handle, Owner owner = {});
    static void ResumeAtGameTime(std::coroutine_handle<> handle, double time, Owner owner = {});
    static void ResumeAtUnscaledTime(std::coroutine_handle<> handle, double time, Owner owner = {});
    static void ResumeWhen(std::coroutine_handle<> handle, std::function<bool()> condition, Owner owner = {});
    static void ResumeAtEndOfFrame(std::coroutine_handle<> handle, Owner owner = {});
    /// Routines waiting on the frame loop (not counting AsyncOperation waits).
    static int waitingCount();

private:
    friend class PlayerLoop;
    friend class Application;
    static void RunResumePoint();
    static void RunEndOfFrame();
    static void Clear();
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeNextFrame(h, detail::OwnerOf(h));
    }
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    float seconds = 0.0f;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeAtGameTime(h, Time::timeAsDouble() + seconds, detail::OwnerOf(h));
    }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds = 0.0f;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeAtUnscaledTime(h, Time::unscaledTimeAsDouble() + seconds, detail::OwnerOf(h));
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeWhen(h, condition, detail::OwnerOf(h));
    }
    void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeAtEndOfFrame(h, detail::OwnerOf(h));
    }
    void await_resume() const noexcept {}
};

} // namespace Engine
