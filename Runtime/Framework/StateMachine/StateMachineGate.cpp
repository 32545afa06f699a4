/*
 * Reads the scene manager and the owner's scene object afresh on each call, so a state machine's
 * answer follows the current scene.
 */
#include "Framework/StateMachine/StateMachineGate.h"

#include "Framework/BaseKit/IEntity.h"
#include "Framework/CoreKit/SceneManager.h"
#include "Framework/Entity/ManagerAccess.h"
#include "Platform/SceneObject.h"

namespace Corvane {

bool StateMachineGate::IsSceneLoading() {
    const auto* scene = Detail::SceneManagerOrNull();
    return scene && scene->isLoading;
}

bool StateMachineGate::IsOwnerActive(Interface::IEntity* owner) {
    const Engine::SceneObject* go = owner ? owner->sceneObject() : nullptr;
    // A null owner or destroyed object counts as inactive, so ChangeState returns before leaving
    // the current state.
    return go && !go->IsDestroyed() && go->activeInTree();
}

}  // namespace Corvane
