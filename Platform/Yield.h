#pragma once
// What a routine (Task) can wait for in the frame loop. All of them resume on the main thread at
// the frame's resume point (after the frame steps, before the late steps), except
// WaitEndOfFrame, which resumes after the late network step.
//   co_await NextFrame{};                 the next frame
//   co_await WaitSeconds{0.5f};        0.5 s of game time (follows the time scale)
//   co_await WaitRealSeconds{0.5f}; 0.5 s of unscaled time
//   co_await WaitUntil{[]{ return ready; }}; the first frame where the condition holds
//   co_await WaitEndOfFrame{};         the end of this frame
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include <corvane/platform/TaskPromise.h>
#include <corvane/platform/Time.h>

namespace Engine {

class CoroutineScheduler {
public:
    // A routine whose owner is destroyed by then is given up instead of resumed.
    static void ResumeNextFrame(detail::Resumable routine);
    static void ResumeAtGameTime(detail::Resumable routine, double time);
    static void ResumeAtUnscaledTime(detail::Resumable routine, double time);
    static void ResumeWhen(detail::Resumable routine, std::function<bool()> condition);
    static void ResumeAtEndOfFrame(detail::Resumable routine);
    /// Routines waiting on the frame loop (not counting AsyncOperation waits).
    static int waitingCount();

private:
    friend class FrameLoop;
    friend class Application;
    static void RunResumePoint();
    static void RunEndOfFrame();
    static void Clear();
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeNextFrame(detail::MakeResumable(h));
    }
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    float seconds = 0.0f;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeAtGameTime(detail::MakeResumable(h), Time::timeAsDouble() + seconds);
    }
    void await_resume() const noexcept {}
};

struct WaitRealSeconds {
    float seconds = 0.0f;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeAtUnscaledTime(detail::MakeResumable(h), Time::unscaledTimeAsDouble() + seconds);
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeWhen(detail::MakeResumable(h), condition);
    }
    void await_resume() const noexcept {}
};

struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        CoroutineScheduler::ResumeAtEndOfFrame(detail::MakeResumable(h));
    }
    void await_resume() const noexcept {}
};

}  // namespace Engine
