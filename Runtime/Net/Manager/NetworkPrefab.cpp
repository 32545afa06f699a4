/*
 * Assembles one inactive scene object with its two components linked and configured, then
 * activates it; activating it earlier would let them start on unset fields.
 */
#include "Net/Manager/NetworkPrefab.h"

#include "Platform/SceneObject.h"

namespace Corvane::Net {

NetworkManager* NetworkPrefab::Build(const Configure& configure) {
    auto* object = Engine::SceneObject::Create("NetworkManager");
    object->SetActive(false);
    auto* transport = object->AddComponent<NetworkTransport>();
    auto* manager = object->AddComponent<NetworkManager>();
    manager->transport = transport;
    if (configure) configure(*manager, *transport);
    object->SetActive(true);
    return manager;
}

}  // namespace Corvane::Net
