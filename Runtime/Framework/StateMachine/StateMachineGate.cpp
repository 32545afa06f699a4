/*
 * Reads live state on every call; a missing scene manager counts as not loading, a missing owner
 * as inactive.
 */
#include <corvane/framework/StateMachine/StateMachineGate.h>

#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/Entity/ManagerAccess.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane {

bool StateMachineGate::IsSceneLoading() {
    const auto* scene = Detail::SceneManagerOrNull();
    return scene && scene->isLoading;
}

bool StateMachineGate::IsOwnerActive(Interface::IEntity* owner) {
    const Engine::SceneObject* go = owner ? owner->sceneObject() : nullptr;
    // Order matters: activeInTree is asked only of an object not yet destroyed.
    return go && !go->IsDestroyed() && go->activeInTree();
}

}  // namespace Corvane
