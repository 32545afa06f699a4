#include <corvane/framework/CoreKit/TimerManager.h>

#include <algorithm>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/UtilsKit/StreamPool.h>

namespace Corvane::Core {

TimerManager::~TimerManager() { GlobalManager::OnUpdate.Remove(Step()); }

Engine::Delegate<> TimerManager::Step() { return Engine::Delegate<>(this, &TimerManager::OnUpdate); }

Timer* TimerManager::Pop(float interval) {
    auto timer = StreamPool::Pop<Timer>();
    Timer* raw = timer.get();
    live.push_back(std::move(timer));
    raw->Pop(interval);
    return raw;
}

void TimerManager::Push(Timer* timer) {
    auto it = std::find_if(live.begin(), live.end(), [timer](const auto& p) { return p.get() == timer; });
    if (it == live.end()) return;
    auto owned = std::move(*it);
    live.erase(it);
    owned->Push();
    StreamPool::Push(std::move(owned));
}

void TimerManager::OnEnable() {
    if (!GlobalManager::Instance()) return;
    auto step = Step();
    // Enabling again (the global manager re-enabled) must not make every timer step twice a frame.
    if (!GlobalManager::OnUpdate.Contains(step)) GlobalManager::OnUpdate.Add(std::move(step));
}

void TimerManager::OnDisable() {
    for (auto& timer : live) dropped.push_back(std::move(timer));
    live.clear();
}

void TimerManager::OnUpdate() {
    // Backwards by index, re-reading the size: a timer may push itself or others while firing.
    for (auto i = static_cast<std::ptrdiff_t>(live.size()) - 1; i >= 0; --i) {
        if (static_cast<std::size_t>(i) >= live.size()) continue;
        if (auto* timer = live[static_cast<std::size_t>(i)].get()) timer->Update();
    }
}

}  // namespace Corvane::Core
