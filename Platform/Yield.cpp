#include "Platform/Yield.h"

#include <vector>

#include "Platform/Guard.h"
#include "Platform/Task.h"
#include "Platform/Time.h"

namespace Engine {
namespace {

enum class WaitKind { NextFrame, GameTime, UnscaledTime, Condition };

struct Waiting {
    WaitKind kind;
    std::coroutine_handle<> handle;
    std::int64_t frame;  // frame in which the wait began; a wait always spans at least one frame
    double time = 0.0;
    std::function<bool()> condition;
    CoroutineScheduler::Owner owner;
};

struct SchedulerState {
    std::vector<Waiting> waiting;
    std::vector<std::pair<std::coroutine_handle<>, CoroutineScheduler::Owner>> endOfFrame;
};

SchedulerState& State() {
    static SchedulerState state;
    return state;
}

bool Due(const Waiting& w) {
    if (w.frame >= Time::frameCount()) return false;
    switch (w.kind) {
        case WaitKind::NextFrame: return true;
        case WaitKind::GameTime: return Time::timeAsDouble() >= w.time;
        case WaitKind::UnscaledTime: return Time::unscaledTimeAsDouble() >= w.time;
        case WaitKind::Condition: {
            bool met = false;
            RunGuarded([&] { met = w.condition(); });
            return met;
        }
    }
    return true;
}

} // namespace

void detail::LogUnobservedTaskError(std::exception_ptr error) {
    RunGuarded([&] { std::rethrow_exception(error); });
}

void CoroutineScheduler::ResumeNextFrame(std::coroutine_handle<> handle, Owner owner) {
    State().waiting.push_back(Waiting{WaitKind::NextFrame, handle, Time::frameCount(), 0.0, {}, std::move(owner)});
}

void CoroutineScheduler::ResumeAtGameTime(std::coroutine_handle<> handle, double time, Owner owner) {
    State().waiting.push_back(Waiting{WaitKind::GameTime, handle, Time::frameCount(), time, {}, std::move(owner)});
}

void CoroutineScheduler::ResumeAtUnscaledTime(std::coroutine_handle<> handle, double time, Owner owner) {
    State().waiting.push_back(Waiting{WaitKind::UnscaledTime, handle, Time::frameCount(), time, {}, std::move(owner)});
}

void CoroutineScheduler::ResumeWhen(std::coroutine_handle<> handle, std::function<bool()> condition, Owner owner) {
    State().waiting.push_back(
        Waiting{WaitKind::Condition, handle, Time::frameCount(), 0.0, std::move(condition), std::move(owner)});
}

void CoroutineScheduler::ResumeAtEndOfFrame(std::coroutine_handle<> handle, Owner owner) {
    State().endOfFrame.emplace_back(handle, std::move(owner));
}

int CoroutineScheduler::waitingCount() {
    return static_cast<int>(State().waiting.size() + State().endOfFrame.size());
}

void CoroutineScheduler::RunResumePoint() {
    auto& state = State();
    auto current = std::move(state.waiting);
    state.waiting.clear();
    std::vector<Waiting> kept;
    for (auto& w : current) {
        if (detail::IsGone(w.owner)) continue;  // its owner was destroyed: abandoned
        if (Due(w))
            RunGuarded([&] { w.handle.resume(); });
        else
            kept.push_back(std::move(w));
    }
    // Waits begun by the routines just resumed come after the ones still pending.
    for (auto& w : state.waiting) kept.push_back(std::move(w));
    state.waiting = std::move(kept);
}

void CoroutineScheduler::RunEndOfFrame() {
    auto current = std::move(State().endOfFrame);
    State().endOfFrame.clear();
    for (auto& [handle, owner] : current)
        if (!detail::IsGone(owner)) RunGuarded([&] { handle.resume(); });
}

void CoroutineScheduler::Clear() {
    // Suspended routines are abandoned, not destroyed: their frames may be awaited by others.
    State().waiting.clear();
    State().endOfFrame.clear();
}

} // namespace Engine
