/*
 * Keeps a behaviour's moments in step with its enabled flag and its object's activity. Refresh
 * compares the wanted state with enableCalled, so repeated calls change nothing;
 * OnDestroyRequested runs OnDisable if enabled, then OnDestroy if created.
 */
#include <corvane/platform/Behaviour.h>

#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Guard.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {

void Behaviour::SetEnabled(bool value) {
    if (isEnabled == value) return;
    isEnabled = value;
    Refresh();
}

void Behaviour::Refresh() {
    if (IsDestroyed()) return;
    auto* go = sceneObject();
    if (!go || go->IsDestroyed()) return;
    if (!awoken) {
        if (!go->activeInTree()) return;
        if (SceneGraph::Deferring()) {
            SceneGraph::Defer(this);
            return;
        }
        // Set before the call, so a Refresh from inside OnCreate cannot run it twice.
        awoken = true;
        RunGuarded([this] { OnCreate(); });
        if (IsDestroyed()) return;
    }
    // Evaluated after OnCreate, which may have changed the flag or the object's activity.
    const bool wanted = isEnabled && go->activeInTree();
    if (wanted && !enableCalled) {
        enableCalled = true;
        FrameLoop::Register(this);
        if (!started) FrameLoop::RequestStart(this);
        RunGuarded([this] { OnEnable(); });
    } else if (!wanted && enableCalled) {
        enableCalled = false;
        FrameLoop::Unregister(this);
        RunGuarded([this] { OnDisable(); });
    }
}

void Behaviour::OnDestroyRequested() {
    if (enableCalled) {
        enableCalled = false;
        FrameLoop::Unregister(this);
        RunGuarded([this] { OnDisable(); });
    }
    if (awoken) RunGuarded([this] { OnDestroy(); });
    Component::OnDestroyRequested();
}

}  // namespace Engine
