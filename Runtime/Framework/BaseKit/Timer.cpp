/*
 * Counts one timer down against an absolute deadline on the scaled or unscaled clock. Pop arms it,
 * Update fires it, and the last firing or a throwing callback sends it back through GiveBack.
 */
#include <corvane/framework/BaseKit/Timer.h>

#include <exception>
#include <string>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Time.h>

namespace Corvane {
namespace {

// Returns the timer to its manager; without a live global manager (quitting) the timer is at
// least stopped, so it cannot fire again.
void GiveBack(Timer* timer) {
    if (auto* manager = GlobalManager::Time())
        manager->Push(timer);
    else
        timer->Push();
}

}  // namespace

float Timer::seconds() const { return unscale ? Engine::Time::unscaledTime() : Engine::Time::time(); }

Timer* Timer::Unscale() {
    unscale = true;
    duration = Engine::Time::unscaledTime() + interval;
    return this;
}

Timer* Timer::Set(float value) {
    interval = value;
    duration = seconds() + value;
    return this;
}

void Timer::Pop(float value) {
    count = 1;
    running = true;
    unscale = false;
    interval = value;
    duration = Engine::Time::time() + value;
}

void Timer::Update() {
    if (!running) return;
    const float now = seconds();
    if (now <= duration) return;
    try {
        // Deadline and count change before the callback runs, so a Set, Add or Loops made inside
        // it holds. The deadline restarts from now: with interval 1, due at 5.0 but seen at 5.3,
        // the next is 6.3. A starting count of 0 or -1 steps past the zero test below, so the
        // timer keeps repeating.
        duration = now + interval;
        count = count - 1;
        OnUpdate.Invoke();
        if (count == 0) GiveBack(this);
    } catch (...) {
        GiveBack(this);
        Engine::Log::Warning("计时器无法执行方法：\n" + Engine::Log::ExceptionText(std::current_exception()));
    }
}

void Timer::Push() {
    OnUpdate.Clear();
    running = false;
    unscale = false;
}

}  // namespace Corvane
