/*
 * Keeps the coroutines that wait on the frame loop and resumes them on later passes. The awaiters'
 * calls append to one process-wide state; RunResumePoint polls the main list, RunEndOfFrame drains
 * a separate one, and Clear abandons both. Nothing here locks, so all of it must run on one
 * thread.
 */
#include <corvane/platform/Yield.h>

#include <vector>

#include <corvane/platform/Application.h>
#include <corvane/platform/Guard.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/Time.h>

namespace Engine {
namespace {

enum class WaitKind { NextFrame, GameTime, UnscaledTime, Condition };

struct Waiting {
    WaitKind kind;
    detail::Resumable routine;
    std::int64_t frame;  // frame in which the wait began; a wait always spans at least one frame
    // Absolute deadline on the clock that kind picks, not a duration: WaitSeconds{0.5f} begun at
    // 12.0 stores 12.5. The other kinds leave it 0.
    double time = 0.0;
    std::function<bool()> condition;
};

struct SchedulerState {
    std::vector<Waiting> waiting;
    std::vector<detail::Resumable> endOfFrame;
};

SchedulerState& State() { return detail::ProcessState<SchedulerState>(detail::ProcessSlot::Routines); }

bool Due(const Waiting& w) {
    // A wait begun in frame 10 is refused until frame 11, so even WaitSeconds{0} cannot resume
    // within its own frame.
    if (w.frame >= Time::frameCount()) return false;
    switch (w.kind) {
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameTime:
            return Time::timeAsDouble() >= w.time;
        case WaitKind::UnscaledTime:
            return Time::unscaledTimeAsDouble() >= w.time;
        case WaitKind::Condition: {
            // Stays false if the condition throws, so that wait counts as not met.
            bool met = false;
            RunGuarded([&] { met = w.condition(); });
            return met;
        }
    }
    return true;
}

void Wait(WaitKind kind, detail::Resumable routine, double time = 0.0, std::function<bool()> condition = {}) {
    State().waiting.push_back(Waiting{kind, std::move(routine), Time::frameCount(), time, std::move(condition)});
}

}  // namespace

void detail::LogUnobservedTaskError(std::exception_ptr error) {
    RunGuarded([&] { std::rethrow_exception(error); });
}

void CoroutineScheduler::ResumeNextFrame(detail::Resumable routine) { Wait(WaitKind::NextFrame, std::move(routine)); }

void CoroutineScheduler::ResumeAtGameTime(detail::Resumable routine, double time) {
    Wait(WaitKind::GameTime, std::move(routine), time);
}

void CoroutineScheduler::ResumeAtUnscaledTime(detail::Resumable routine, double time) {
    Wait(WaitKind::UnscaledTime, std::move(routine), time);
}

void CoroutineScheduler::ResumeWhen(detail::Resumable routine, std::function<bool()> condition) {
    Wait(WaitKind::Condition, std::move(routine), 0.0, std::move(condition));
}

void CoroutineScheduler::ResumeAtEndOfFrame(detail::Resumable routine) {
    State().endOfFrame.push_back(std::move(routine));
}

int CoroutineScheduler::waitingCount() { return static_cast<int>(State().waiting.size() + State().endOfFrame.size()); }

void CoroutineScheduler::RunResumePoint() {
    auto& state = State();
    // Taken out first because a resumed routine may wait again, and that push_back would
    // invalidate a loop over state.waiting. With A, B, C waiting and only B due, B waiting again
    // gives A, C, B.
    auto current = std::move(state.waiting);
    state.waiting.clear();
    std::vector<Waiting> kept;
    for (auto& w : current) {
        // Tested before Due so that the condition of a routine whose owner is gone, which may
        // refer to that owner, is not called.
        if (w.routine.Gone())
            RunGuarded([&] { w.routine.Abandon(); });
        else if (Due(w))
            RunGuarded([&] { w.routine.handle.resume(); });
        else
            kept.push_back(std::move(w));
    }
    // Waits begun by the routines just resumed come after the ones still pending.
    for (auto& w : state.waiting) kept.push_back(std::move(w));
    state.waiting = std::move(kept);
}

void CoroutineScheduler::RunEndOfFrame() {
    // A routine that waits for the end of frame again lands in the emptied list and runs at the
    // next call, not in this loop.
    auto current = std::move(State().endOfFrame);
    State().endOfFrame.clear();
    for (auto& routine : current) RunGuarded([&] { routine.Run(); });
}

void CoroutineScheduler::Clear() {
    // Everything still waiting is given up (and freed where no Task holds it).
    auto waiting = std::move(State().waiting);
    auto endOfFrame = std::move(State().endOfFrame);
    State().waiting.clear();
    State().endOfFrame.clear();
    for (auto& w : waiting) RunGuarded([&] { w.routine.Abandon(); });
    for (auto& routine : endOfFrame) RunGuarded([&] { routine.Abandon(); });
}

}  // namespace Engine
