#pragma once
// Timer: a callback fired after an interval, once or a number of times, on the scaled game clock
// or the unscaled clock. Timers belong to the timer manager while live and to StreamPool while
// spare; game code only borrows the pointer from TimerManager::Pop and must not use it after the
// timer was pushed back (after its last firing, an error in its callback, or an explicit Push).
#include <type_traits>
#include <utility>

#include <corvane/platform/CallbackList.h>

namespace Corvane {

class Timer final {
public:
    bool running = false;
    bool unscale = false;
    int count = 1;
    float interval = 0.0f;
    float duration = 0.0f;

    /// Replaces the callback with this one (a callable taking nothing or this timer).
    template <class F>
    Timer* Invoke(F&& callback) {
        if constexpr (std::is_invocable_v<F&, Timer*>) {
            OnUpdate.Set(
                Engine::Delegate<>([this, callback = std::forward<F>(callback)]() mutable { callback(this); }));
        } else {
            OnUpdate.Set(Engine::Delegate<>(std::forward<F>(callback)));
        }
        return this;
    }
    Timer* Invoke(Engine::Delegate<> callback) {
        OnUpdate.Set(std::move(callback));
        return this;
    }
    Timer* Loops(int value) {
        count = value;
        return this;
    }
    /// Moves to the unscaled clock; the next firing is one interval from now on that clock.
    Timer* Unscale();
    /// New interval; the next firing is one interval from now.
    Timer* Set(float value);
    /// Postpones the next firing.
    Timer* Add(float value) {
        duration += value;
        return this;
    }

    // Used by the timer manager only.
    void Pop(float value);
    /// Fires when the timer's clock is strictly past its deadline.
    void Update();
    void Push();

private:
    [[nodiscard]] float seconds() const;
    Engine::CallbackList<> OnUpdate;
};

}  // namespace Corvane
