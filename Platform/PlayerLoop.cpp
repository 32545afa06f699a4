/*
 * Drives one frame at a time: it advances the clock, then calls behaviours, inserted systems,
 * coroutines and posted work in a fixed order, and finally frees destroyed objects. Behaviours
 * enter through Register and RequestStart, which fill the lists that a frame walks. Those walks
 * use copies or moved-out lists, since the called code may register, remove or destroy entries.
 * Step feeds the frame from a manual clock, while Run uses the real one and paces the frames.
 */
#include "Platform/PlayerLoop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "Platform/Application.h"
#include "Platform/Behaviour.h"
#include "Platform/Guard.h"
#include "Platform/Handle.h"
#include "Platform/Log.h"
#include "Platform/MainThread.h"
#include "Platform/SceneGraph.h"
#include "Platform/Time.h"
#include "Platform/Yield.h"

namespace Engine {

// The engine's calls into behaviours, kept in one place with access to their moments.
class BehaviourMoments {
public:
    static int Order(Behaviour* b) { return b->executionOrder(); }
    // Being enabled is not enough: until Start has been called, a behaviour gets no update
    // moments.
    static bool Runs(Behaviour* b) { return b && b->enableCalled && b->started; }
    static void Start(Behaviour* b) {
        // Cleared even when the behaviour was disabled while waiting, so that enabling it again
        // can queue a new request.
        b->startPending = false;
        if (!b->enableCalled || b->started) return;
        // Set before the call, so a Start that throws is not repeated.
        b->started = true;
        RunGuarded([b] { b->Start(); });
    }
    static void Update(Behaviour* b) {
        RunGuarded([b] { b->Update(); });
    }
    static void FixedUpdate(Behaviour* b) {
        RunGuarded([b] { b->FixedUpdate(); });
    }
    static void LateUpdate(Behaviour* b) {
        RunGuarded([b] { b->LateUpdate(); });
    }
    static void MarkStartPending(Behaviour* b, bool value) { b->startPending = value; }
    static bool StartPending(Behaviour* b) { return b->startPending; }
};

namespace {

// Must cover each LoopPhase value, because the phase is used directly as an index into the
// inserted systems.
constexpr std::size_t PHASE_COUNT = 7;

struct Registered {
    Handle<Behaviour> behaviour;
    // Used only for comparing addresses, never followed, so an entry can be removed even after its
    // handle has turned null.
    const Behaviour* identity;
    // Copied at registration; the list stays sorted by this value even if the behaviour later
    // reports another.
    int order;
};

struct LoopState {
    std::vector<Registered> behaviours;  // enabled behaviours by (order, time enabled)
    std::vector<Handle<Behaviour>> pendingStart;
    std::array<std::vector<PlayerLoop::LoopSystem>, PHASE_COUNT> inserted;
    bool inFrame = false;
};

LoopState& State() {
    static LoopState state;
    return state;
}

const char* EngineSystemName(LoopPhase phase) {
    switch (phase) {
        case LoopPhase::Initialization:
            return "SceneActivation";
        case LoopPhase::EarlyUpdate:
            return "EarlyUpdate";
        case LoopPhase::FixedUpdate:
            return "BehaviourFixedUpdate";
        case LoopPhase::PreUpdate:
            return "BehaviourStart";
        case LoopPhase::Update:
            return "BehaviourUpdate";
        case LoopPhase::PreLateUpdate:
            return "BehaviourLateUpdate";
        case LoopPhase::PostLateUpdate:
            return "EndOfFrame";
    }
    return "";
}

template <class F>
void ForEachRunning(F&& moment) {
    // Handles, because a moment may destroy any behaviour, including ones later in the list.
    std::vector<Handle<Behaviour>> snapshot;
    snapshot.reserve(State().behaviours.size());
    for (auto& r : State().behaviours) snapshot.push_back(r.behaviour);
    // The state is checked just before each call, so a behaviour disabled or destroyed by an
    // earlier one in the same pass is skipped.
    for (auto& h : snapshot)
        if (auto* b = h.get(); BehaviourMoments::Runs(b)) moment(b);
}

void RunInserted(LoopPhase phase) {
    // A copy, so a system may add or remove systems while running; the change shows the next time
    // this phase runs.
    auto systems = State().inserted[static_cast<std::size_t>(phase)];
    for (auto& system : systems) RunGuarded([&] { system.update(); });
}

void RunStarts() {
    // Emptied first, so a start requested from inside a Start goes to the fresh list and waits for
    // the next frame.
    auto pending = std::move(State().pendingStart);
    State().pendingStart.clear();
    // Stable, so equal orders keep the order of their requests. Dead handles sort as 0 and are
    // skipped below.
    std::stable_sort(pending.begin(), pending.end(), [](const Handle<Behaviour>& a, const Handle<Behaviour>& b) {
        return (a ? BehaviourMoments::Order(a.get()) : 0) < (b ? BehaviourMoments::Order(b.get()) : 0);
    });
    for (auto& h : pending)
        if (auto* b = h.get()) BehaviourMoments::Start(b);
}

}  // namespace

std::vector<PlayerLoop::LoopSystem> PlayerLoop::GetSystems(LoopPhase phase) {
    std::vector<LoopSystem> systems;
    // The engine's own step is listed first with an empty delegate: it describes the phase and
    // cannot be called from here.
    systems.push_back(LoopSystem{EngineSystemName(phase), {}});
    for (auto& s : State().inserted[static_cast<std::size_t>(phase)]) systems.push_back(s);
    return systems;
}

bool PlayerLoop::AddSystem(LoopPhase phase, std::string name, Delegate<> update) {
    auto& systems = State().inserted[static_cast<std::size_t>(phase)];
    // The delegate is the identity, not the name: adding it again to the same phase keeps the
    // first entry and its name.
    for (auto& s : systems)
        if (s.update == update) return true;
    systems.push_back(LoopSystem{std::move(name), std::move(update)});
    return true;
}

bool PlayerLoop::RemoveSystem(LoopPhase phase, const Delegate<>& update) {
    auto& systems = State().inserted[static_cast<std::size_t>(phase)];
    auto it = std::find_if(systems.begin(), systems.end(), [&](const LoopSystem& s) { return s.update == update; });
    if (it == systems.end()) return false;
    systems.erase(it);
    return true;
}

bool PlayerLoop::HasSystem(LoopPhase phase, const Delegate<>& update) {
    auto& systems = State().inserted[static_cast<std::size_t>(phase)];
    return std::any_of(systems.begin(), systems.end(), [&](const LoopSystem& s) { return s.update == update; });
}

void PlayerLoop::Step(double seconds) {
    // The manual clock stays on after the step, until Run switches it off.
    Time::UseManualClock(true);
    Time::AdvanceManualClock(seconds);
    RunFrame();
}

void PlayerLoop::StepFrames(int frames, double seconds) {
    for (int i = 0; i < frames; ++i) Step(seconds);
}

bool PlayerLoop::inFrame() { return State().inFrame; }

void PlayerLoop::RunFrame() {
    auto& state = State();
    // A nested frame would advance time and free destroyed objects while the outer frame still
    // uses them.
    if (state.inFrame) {
        Debug::LogError("PlayerLoop::RunFrame called from inside a frame");
        return;
    }
    if (Application::isQuitting()) return;
    MainThread::BindToCurrentThread();
    state.inFrame = true;

    Time::BeginFrame(Time::realtimeSinceStartupAsDouble());
    SceneGraph::RunPendingLoads();
    RunInserted(LoopPhase::Initialization);

    RunInserted(LoopPhase::EarlyUpdate);

    // Catches up in whole steps. With a step of 0.02, fixed time 0 and game time 0.05, it runs at
    // 0.02 and 0.04, then stops because 0.06 is too far; the remaining 0.01 counts towards the
    // next frame. The small tolerance keeps rounding from delaying a step that is just due.
    while (Time::fixedTime_ + Time::fixedDelta <= Time::gameTime + 1e-9) {
        Time::fixedTime_ += Time::fixedDelta;
        Time::inFixedStep = true;
        ForEachRunning([](Behaviour* b) { BehaviourMoments::FixedUpdate(b); });
        RunInserted(LoopPhase::FixedUpdate);
        Time::inFixedStep = false;
    }

    // After the fixed steps and before Update, so a behaviour started here gets its first Update
    // in this same frame, but its first FixedUpdate in a later one.
    RunStarts();
    RunInserted(LoopPhase::PreUpdate);

    ForEachRunning([](Behaviour* b) { BehaviourMoments::Update(b); });
    CoroutineScheduler::RunResumePoint();
    // Results handed over by other threads are thus in place before LateUpdate.
    MainThread::Drain();
    RunInserted(LoopPhase::Update);

    ForEachRunning([](Behaviour* b) { BehaviourMoments::LateUpdate(b); });
    RunInserted(LoopPhase::PreLateUpdate);

    RunInserted(LoopPhase::PostLateUpdate);
    CoroutineScheduler::RunEndOfFrame();

    // Comes after the last behaviour, system and coroutine calls of the frame, which may still be
    // running on destroyed objects.
    Object::FlushDestroyed();
    state.inFrame = false;
    // Checked after inFrame is cleared, so quitting is carried out between frames.
    if (Application::QuitRequested()) Application::PerformQuit();
}

std::int64_t PlayerLoop::Run(double maxSeconds, int targetFrameRate) {
    using Clock = std::chrono::steady_clock;
    Time::UseManualClock(false);
    const auto start = Clock::now();
    // A rate of 50 gives 0.02 seconds; zero or less gives no length, so the sleep below returns at
    // once.
    const auto frameLength = std::chrono::duration<double>(targetFrameRate > 0 ? 1.0 / targetFrameRate : 0.0);
    std::int64_t frames = 0;
    while (!Application::isQuitting()) {
        const auto frameStart = Clock::now();
        RunFrame();
        ++frames;
        if (Application::isQuitting()) break;
        // Tested only after a complete frame, so the last frame may overrun the limit. Zero or
        // less means no limit.
        if (maxSeconds > 0.0 && std::chrono::duration<double>(Clock::now() - start).count() >= maxSeconds) {
            Application::Quit();
            break;
        }
        std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(frameLength));
    }
    return frames;
}

void PlayerLoop::Register(Behaviour* behaviour) {
    auto& list = State().behaviours;
    const int order = behaviour->executionOrder();
    // Finds the place after entries of equal order: with orders 0, 0, 5, a new 0 goes to index 2.
    auto at = std::upper_bound(list.begin(), list.end(), order, [](int o, const Registered& r) { return o < r.order; });
    list.insert(at, Registered{Handle<Behaviour>(behaviour), behaviour, order});
}

void PlayerLoop::Unregister(Behaviour* behaviour) {
    std::erase_if(State().behaviours, [behaviour](const Registered& r) { return r.identity == behaviour; });
}

void PlayerLoop::RequestStart(Behaviour* behaviour) {
    // The flag keeps a behaviour from being queued twice when it is enabled repeatedly before its
    // start.
    if (BehaviourMoments::StartPending(behaviour)) return;
    BehaviourMoments::MarkStartPending(behaviour, true);
    State().pendingStart.emplace_back(behaviour);
}

void PlayerLoop::ResetSystems() {
    for (auto& systems : State().inserted) systems.clear();
}

void PlayerLoop::Clear() {
    auto& state = State();
    state.behaviours.clear();
    state.pendingStart.clear();
    ResetSystems();
}

std::vector<Handle<Behaviour>> PlayerLoop::EnabledBehaviours() {
    std::vector<Handle<Behaviour>> enabled;
    for (auto& r : State().behaviours) enabled.push_back(r.behaviour);
    return enabled;
}

}  // namespace Engine
