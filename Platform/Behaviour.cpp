#include "Platform/Behaviour.h"

#include "Platform/GameObject.h"
#include "Platform/Guard.h"
#include "Platform/PlayerLoop.h"
#include "Platform/SceneGraph.h"

namespace Engine {

void Behaviour::SetEnabled(bool value) {
    if (isEnabled == value) return;
    isEnabled = value;
    Refresh();
}

void Behaviour::Refresh() {
    if (IsDestroyed()) return;
    auto* go = gameObject();
    if (!go || go->IsDestroyed()) return;
    if (!awoken) {
        if (!go->activeInHierarchy()) return;
        if (SceneGraph::Deferring()) {
            SceneGraph::Defer(this);
            return;
        }
        awoken = true;
        RunGuarded([this] { Awake(); });
        if (IsDestroyed()) return;
    }
    const bool wanted = isEnabled && go->activeInHierarchy();
    if (wanted && !enableCalled) {
        enableCalled = true;
        PlayerLoop::Register(this);
        if (!started) PlayerLoop::RequestStart(this);
        RunGuarded([this] { OnEnable(); });
    } else if (!wanted && enableCalled) {
        enableCalled = false;
        PlayerLoop::Unregister(this);
        RunGuarded([this] { OnDisable(); });
    }
}

void Behaviour::OnDestroyRequested() {
    if (enableCalled) {
        enableCalled = false;
        PlayerLoop::Unregister(this);
        RunGuarded([this] { OnDisable(); });
    }
    if (awoken) RunGuarded([this] { OnDestroy(); });
    Component::OnDestroyRequested();
}

}  // namespace Engine
