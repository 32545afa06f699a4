#pragma once
// TimerManager: the live timers, fired from the global manager's per-frame relay. Live timers are
// owned here, spare ones by StreamPool; Pop lends a pointer to game code. Its per-frame step in
// GlobalManager::OnUpdate carries the manager's liveness token and is removed when the manager
// dies, so a manager released before the relay list is emptied is never called.
#include <memory>
#include <vector>

#include <corvane/framework/BaseKit/Timer.h>
#include <corvane/platform/ObjectLife.h>

namespace Corvane::Core {

class TimerManager : public Engine::LifeToken {
public:
    TimerManager() = default;
    ~TimerManager();
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    /// A live timer firing once, `interval` seconds of game time from now.
    Timer* Pop(float interval);
    /// Returns a live timer to the pool; a timer that is not live is left alone.
    void Push(Timer* timer);

    /// Joins GlobalManager::OnUpdate (once) while the global manager is alive.
    void OnEnable();
    /// Drops every live timer (not returned to the pool, not reset).
    void OnDisable();

    [[nodiscard]] const std::vector<std::unique_ptr<Timer>>& timers() const { return live; }

private:
    void OnUpdate();
    [[nodiscard]] Engine::Delegate<> Step();

    std::vector<std::unique_ptr<Timer>> live;
    // Timers dropped by OnDisable stay allocated: game code may still hold pointers to them.
    std::vector<std::unique_ptr<Timer>> dropped;
};

}  // namespace Corvane::Core
