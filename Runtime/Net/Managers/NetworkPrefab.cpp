/*
 * Completes or builds the manager's object tree, adding just the children and components it lacks,
 * and returns the manager once the tree is active.
 */
#include <corvane/net/managers/NetworkPrefab.h>

#include <corvane/framework/Inject/Inject.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Transform.h>

namespace Corvane::Net {

NetworkManager* NetworkPrefab::Complete(Engine::SceneObject* instance, const Configure& configure) {
    if (!instance) return nullptr;
    // Kept inactive while components are added, so that configure can set their fields before they
    // wake up.
    instance->SetActive(false);
    Engine::Transform* child = GetChild(instance->transform(), "Transport");
    Engine::SceneObject* transportObject =
        child ? child->sceneObject() : Engine::SceneObject::Create("Transport", instance->transform());
    // The search includes inactive objects, because the instance has just been deactivated.
    auto* transport = instance->GetComponentInChildren<NetworkTransport>(true);
    if (!transport) transport = transportObject->AddComponent<NetworkTransport>();
    if (!GetChild(instance->transform(), "Discovery")) Engine::SceneObject::Create("Discovery", instance->transform());
    auto* manager = instance->GetComponent<NetworkManager>();
    if (!manager) manager = instance->AddComponent<NetworkManager>();
    if (configure) configure(*manager, *transport);
    instance->SetActive(true);
    return manager;
}

NetworkManager* NetworkPrefab::Build(const Configure& configure) {
    return Complete(Engine::SceneObject::Create("NetworkManager"), configure);
}

}  // namespace Corvane::Net
