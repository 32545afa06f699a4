#include <corvane/platform/FrameLoop.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <corvane/platform/Application.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Guard.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Yield.h>

namespace Engine {

// The engine's calls into behaviours, kept in one place with access to their moments.
class BehaviourMoments {
public:
    static int Order(Behaviour* b) { return b->executionOrder(); }
    static bool Runs(Behaviour* b) { return b && b->enableCalled && b->started; }
    static void Start(Behaviour* b) {
        // Cleared before the check, so a behaviour that is skipped here because it is not enabled
        // can be queued again later. Setting started before the call keeps Start from being
        // entered twice.
        b->startPending = false;
        if (!b->enableCalled || b->started) return;
        b->started = true;
        RunGuarded([b] { b->Start(); });
    }
    static void Update(Behaviour* b) {
        RunGuarded([b] { b->Update(); });
    }
    static void PhysicsUpdate(Behaviour* b) {
        RunGuarded([b] { b->PhysicsUpdate(); });
    }
    static void LateStep(Behaviour* b) {
        RunGuarded([b] { b->LateStep(); });
    }
    static void MarkStartPending(Behaviour* b, bool value) { b->startPending = value; }
    static bool StartPending(Behaviour* b) { return b->startPending; }
};

namespace {

constexpr std::size_t PHASE_COUNT = 7;

struct Registered {
    Handle<Behaviour> behaviour;  // empty once unregistered (a gap, swept later)
    int order;
    std::uint64_t sequence;  // when it was enabled; (order, sequence) is unique and ascending
};

struct LoopState {
    // Enabled behaviours by (order, time enabled). A behaviour that is disabled or destroyed
    // leaves a gap that is swept once gaps are half the list: with tens of thousands of
    // behaviours (a process of bot clients, each with its copy of every object) erasing each
    // one from the middle of the list cost a walk of all of them.
    std::vector<Registered> behaviours;
    std::size_t gaps = 0;
    std::uint64_t nextSequence = 1;
    std::vector<Handle<Behaviour>> pendingStart;
    std::array<std::vector<FrameLoop::LoopSystem>, PHASE_COUNT> inserted;
    bool inFrame = false;
};

LoopState& State() { return detail::ProcessState<LoopState>(detail::ProcessSlot::FrameLoop); }

const char* EngineSystemName(LoopPhase phase) {
    switch (phase) {
        case LoopPhase::FrameStart:
            return "SceneActivation";
        case LoopPhase::Early:
            return "EarlyUpdate";
        case LoopPhase::Physics:
            return "BehaviourFixedUpdate";
        case LoopPhase::BeforeUpdate:
            return "BehaviourStart";
        case LoopPhase::Update:
            return "BehaviourUpdate";
        case LoopPhase::Late:
            return "BehaviourLateUpdate";
        case LoopPhase::FrameEnd:
            return "EndOfFrame";
    }
    return "";
}

template <class F>
void ForEachRunning(F&& moment) {
    // Handles, because a moment may destroy any behaviour, including ones later in the list.
    std::vector<Handle<Behaviour>> snapshot;
    snapshot.reserve(State().behaviours.size());
    for (auto& r : State().behaviours)
        if (r.behaviour) snapshot.push_back(r.behaviour);
    for (auto& h : snapshot)
        if (auto* b = h.get(); BehaviourMoments::Runs(b)) moment(b);
}

void RunInserted(LoopPhase phase) {
    // A copy, because a system may add or remove systems while it runs; such changes take effect
    // the next time this phase runs.
    auto systems = State().inserted[static_cast<std::size_t>(phase)];
    for (auto& system : systems) RunGuarded([&] { system.update(); });
}

void RunStarts() {
    // The queue is emptied first, so a start requested from inside a Start goes into the fresh
    // queue and runs in the next frame.
    auto pending = std::move(State().pendingStart);
    State().pendingStart.clear();
    // The stable sort keeps request order among equal execution orders. Handles that no longer
    // resolve sort as 0 and are skipped below.
    std::stable_sort(pending.begin(), pending.end(), [](const Handle<Behaviour>& a, const Handle<Behaviour>& b) {
        return (a ? BehaviourMoments::Order(a.get()) : 0) < (b ? BehaviourMoments::Order(b.get()) : 0);
    });
    for (auto& h : pending)
        if (auto* b = h.get()) BehaviourMoments::Start(b);
}

}  // namespace

std::vector<FrameLoop::LoopSystem> FrameLoop::GetSystems(LoopPhase phase) {
    std::vector<LoopSystem> systems;
    // The engine's entry only names its step for listings; its callback is empty because RunFrame
    // calls that work directly.
    systems.push_back(LoopSystem{EngineSystemName(phase), {}});
    for (auto& s : State().inserted[static_cast<std::size_t>(phase)]) systems.push_back(s);
    return systems;
}

bool FrameLoop::AddSystem(LoopPhase phase, std::string name, Delegate<> update) {
    auto& systems = State().inserted[static_cast<std::size_t>(phase)];
    for (auto& s : systems)
        if (s.update == update) return true;
    systems.push_back(LoopSystem{std::move(name), std::move(update)});
    return true;
}

bool FrameLoop::RemoveSystem(LoopPhase phase, const Delegate<>& update) {
    auto& systems = State().inserted[static_cast<std::size_t>(phase)];
    auto it = std::find_if(systems.begin(), systems.end(), [&](const LoopSystem& s) { return s.update == update; });
    if (it == systems.end()) return false;
    systems.erase(it);
    return true;
}

bool FrameLoop::HasSystem(LoopPhase phase, const Delegate<>& update) {
    auto& systems = State().inserted[static_cast<std::size_t>(phase)];
    return std::any_of(systems.begin(), systems.end(), [&](const LoopSystem& s) { return s.update == update; });
}

void FrameLoop::Step(double seconds) {
    // The manual clock stays selected after the step, until something such as Run switches it
    // back.
    Time::UseManualClock(true);
    Time::AdvanceManualClock(seconds);
    RunFrame();
}

void FrameLoop::StepFrames(int frames, double seconds) {
    for (int i = 0; i < frames; ++i) Step(seconds);
}

bool FrameLoop::inFrame() { return State().inFrame; }

void FrameLoop::RunFrame() {
    auto& state = State();
    if (state.inFrame) {
        Log::Error("FrameLoop::RunFrame called from inside a frame");
        return;
    }
    if (Application::isQuitting()) return;
    MainThread::BindToCurrentThread();
    state.inFrame = true;

    Time::BeginFrame(Time::realTimeAsDouble());
    SceneGraph::RunPendingLoads();
    RunInserted(LoopPhase::FrameStart);

    RunInserted(LoopPhase::Early);

    // Catches physics up with game time. With fixedDelta 0.02, fixedTime_ 0 and gameTime 0.05,
    // steps run at 0.02 and 0.04 and the remaining 0.01 carries over to the next frame. The small
    // tolerance keeps rounding from delaying a step that is due exactly now.
    while (Time::fixedTime_ + Time::fixedDelta <= Time::gameTime + 1e-9) {
        Time::fixedTime_ += Time::fixedDelta;
        Time::inFixedStep = true;
        ForEachRunning([](Behaviour* b) { BehaviourMoments::PhysicsUpdate(b); });
        RunInserted(LoopPhase::Physics);
        Time::inFixedStep = false;
    }

    // Starts come before the Update pass, so a behaviour queued by now gets Start and its first
    // Update in the same frame, but no physics step before that.
    RunStarts();
    RunInserted(LoopPhase::BeforeUpdate);

    ForEachRunning([](Behaviour* b) { BehaviourMoments::Update(b); });
    CoroutineScheduler::RunResumePoint();
    MainThread::Drain();
    RunInserted(LoopPhase::Update);

    ForEachRunning([](Behaviour* b) { BehaviourMoments::LateStep(b); });
    RunInserted(LoopPhase::Late);

    RunInserted(LoopPhase::FrameEnd);
    CoroutineScheduler::RunEndOfFrame();

    // inFrame is still set here, so a RunFrame call made while objects are being freed is refused.
    // A requested quit waits until the frame is complete.
    Object::FlushDestroyed();
    state.inFrame = false;
    if (Application::QuitRequested()) Application::PerformQuit();
}

std::int64_t FrameLoop::Run(double maxSeconds, int targetFrameRate) {
    using Clock = std::chrono::steady_clock;
    Time::UseManualClock(false);
    const auto start = Clock::now();
    // A target of 60 gives about 16.7 ms; zero or less gives no length, so frames follow each
    // other without a pause.
    const auto frameLength = std::chrono::duration<double>(targetFrameRate > 0 ? 1.0 / targetFrameRate : 0.0);
    std::int64_t frames = 0;
    while (!Application::isQuitting()) {
        const auto frameStart = Clock::now();
        RunFrame();
        ++frames;
        // RunFrame may itself have carried out a quit, in which case the time limit must not
        // request another.
        if (Application::isQuitting()) break;
        if (maxSeconds > 0.0 && std::chrono::duration<double>(Clock::now() - start).count() >= maxSeconds) {
            Application::Quit();
            break;
        }
        // Measured from the start of the frame, so the work done counts toward its length. After
        // an overlong frame the next begins at once.
        std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(frameLength));
    }
    return frames;
}

void FrameLoop::Register(Behaviour* behaviour) {
    auto& state = State();
    auto& list = state.behaviours;
    if (behaviour->loopSequence != 0) Unregister(behaviour);  // never listed twice
    const int order = behaviour->executionOrder();
    const std::uint64_t sequence = state.nextSequence++;
    behaviour->loopSequence = sequence;
    behaviour->loopOrder = order;
    // The latest sequence goes after every entry of its order (gaps included).
    auto at = std::upper_bound(list.begin(), list.end(), order, [](int o, const Registered& r) { return o < r.order; });
    list.insert(at, Registered{Handle<Behaviour>(behaviour), order, sequence});
}

void FrameLoop::Unregister(Behaviour* behaviour) {
    auto& state = State();
    auto& list = state.behaviours;
    const std::uint64_t sequence = behaviour->loopSequence;
    if (sequence == 0) return;
    behaviour->loopSequence = 0;
    const auto key = std::make_pair(behaviour->loopOrder, sequence);
    auto at = std::lower_bound(list.begin(), list.end(), key, [](const Registered& r, const auto& k) {
        return std::make_pair(r.order, r.sequence) < k;
    });
    // Counted as a gap even when its handle already reads null: the entry is still in the list.
    if (at == list.end() || at->sequence != sequence) return;
    at->behaviour = Handle<Behaviour>();
    if (++state.gaps * 2 > list.size()) {
        std::erase_if(list, [](const Registered& r) { return !r.behaviour; });
        state.gaps = 0;
    }
}

void FrameLoop::RequestStart(Behaviour* behaviour) {
    // The flag keeps a behaviour from being queued twice before its Start is handled.
    if (BehaviourMoments::StartPending(behaviour)) return;
    BehaviourMoments::MarkStartPending(behaviour, true);
    State().pendingStart.emplace_back(behaviour);
}

void FrameLoop::ResetSystems() {
    for (auto& systems : State().inserted) systems.clear();
}

void FrameLoop::Clear() {
    auto& state = State();
    for (auto& r : state.behaviours)
        if (auto* b = r.behaviour.get()) b->loopSequence = 0;
    state.behaviours.clear();
    state.gaps = 0;
    state.pendingStart.clear();
    ResetSystems();
}

std::vector<Handle<Behaviour>> FrameLoop::EnabledBehaviours() {
    std::vector<Handle<Behaviour>> enabled;
    for (auto& r : State().behaviours)
        if (r.behaviour) enabled.push_back(r.behaviour);
    return enabled;
}

}  // namespace Engine
