#pragma once
// FrameLoop: the engine's frame loop. One frame runs these phases in order:
//   Initialization  clocks advance; scene loads requested for this frame happen
//   EarlyUpdate     inserted steps only (the network early step goes here)
//   PhysicsUpdate     zero or more physics steps: behaviours' PhysicsUpdate
//   PreUpdate       Start of behaviours enabled since the last frame
//   Update          behaviours' Update; then routines resume and main-thread work runs
//   PreLateUpdate   behaviours' LateStep, then inserted steps (the network late step goes at its end)
//   PostLateUpdate  inserted steps; routines waiting for the end of the frame
// then destroyed objects are freed. Each phase is a list of named systems: the engine's own
// system comes first, inserted systems follow in the order added. Drive it for real with Run
// or frame by frame with Step (manual clock) or RunFrame (current clock). Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/platform/Delegate.h>
#include <corvane/platform/Handle.h>

namespace Engine {

class Behaviour;

enum class LoopPhase { FrameStart, Early, Physics, BeforeUpdate, Update, Late, FrameEnd };

class FrameLoop {
public:
    struct LoopSystem {
        std::string name;
        Delegate<> update;
    };

    /// The systems of a phase, the engine's own first.
    static std::vector<LoopSystem> GetSystems(LoopPhase phase);
    /// Appends a system at the end of a phase. When an equal callback (same target and method, or
    /// same identity) is already in that phase nothing is added; returns true either way.
    static bool AddSystem(LoopPhase phase, std::string name, Delegate<> update);
    /// Removes the inserted system with this callback from a phase; false when absent.
    static bool RemoveSystem(LoopPhase phase, const Delegate<>& update);
    static bool HasSystem(LoopPhase phase, const Delegate<>& update);

    /// Switches to the manual clock, moves it forward by `seconds` and runs one frame.
    static void Step(double seconds);
    /// Steps `frames` frames of `seconds` each.
    static void StepFrames(int frames, double seconds);
    /// Runs one frame at the current clock.
    static void RunFrame();
    /// Runs frames on the real clock at about `targetFrameRate` until Application::Quit is
    /// called or `maxSeconds` of real time have passed (≤ 0: no limit). Quits the application
    /// at the end. Returns the number of frames run.
    static std::int64_t Run(double maxSeconds = 0.0, int targetFrameRate = 60);
    /// Whether a frame is being run right now.
    [[nodiscard]] static bool inFrame();

    /// Back to the engine's own systems only (inserted ones dropped); behaviours stay registered.
    static void ResetSystems();

private:
    friend class Behaviour;
    friend class Application;
    friend class BehaviourMoments;
    static void Register(Behaviour* behaviour);
    static void Unregister(Behaviour* behaviour);
    static void RequestStart(Behaviour* behaviour);
    static void Clear();
    /// Enabled behaviours in execution order.
    static std::vector<Handle<Behaviour>> EnabledBehaviours();
};

}  // namespace Engine
