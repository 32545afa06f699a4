#pragma once
#include <cstdint>
// Behaviour: a component the engine calls at its moments. Created (OnCreate) when its scene object
// is first active; enabled/disabled with its own flag and its object's activity; Start before
// its first frame step; Update each frame, PhysicsUpdate each physics step, LateStep after all
// frame steps; OnDestroy when destroyed (only if it was created); OnAppQuit when the
// application quits. Lower executionOrder runs first in every moment (default 0; the framework's
// global manager uses -10); equal orders keep the order in which they were enabled. An exception
// thrown from a moment is logged and the frame goes on.
#include <corvane/platform/Component.h>

namespace Engine {

class Behaviour : public Component {
public:
    [[nodiscard]] bool enabled() const { return isEnabled; }
    void SetEnabled(bool value);
    /// Enabled and on an active scene object, i.e. its OnEnable ran and OnDisable did not.
    [[nodiscard]] bool enabledAndActive() const { return enableCalled; }
    /// Whether OnCreate has run.
    [[nodiscard]] bool isAwake() const { return awoken; }
    /// Whether Start has run.
    [[nodiscard]] bool isStarted() const { return started; }

    /// Order of this behaviour in every moment; override to run earlier (negative) or later.
    [[nodiscard]] virtual int executionOrder() const { return 0; }

protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void PhysicsUpdate() {}
    virtual void LateStep() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnAppQuit() {}

    void OnDestroyRequested() override;

private:
    friend class SceneObject;
    friend class FrameLoop;
    friend class SceneGraph;
    friend class Application;
    friend class BehaviourMoments;

    /// Brings OnCreate/OnEnable/OnDisable in line with the enabled flag and the object's activity.
    void Refresh();

    bool isEnabled = true;
    bool awoken = false;
    bool started = false;
    bool enableCalled = false;
    bool startPending = false;
    // Where the frame loop keeps it while enabled: its list is sorted by (order, sequence), so it is
    // found by a binary search instead of a walk of every behaviour.
    std::uint64_t loopSequence = 0;  // 0: not listed
    int loopOrder = 0;
};

}  // namespace Engine
