#pragma once
// NetworkTemplate: registers one of the arena's object templates by name: a new scene object with
// a NetworkObject, then the components `Parts...` in that order (the order fixes the behaviours'
// indexes, which server and clients must agree on), each optionally set up by `configure`.
#include <functional>

#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/platform/SceneObject.h>

namespace Game {

template <class... Parts>
void RegisterNetworkTemplate(const char* assetId, std::function<void(Engine::SceneObject&)> configure = {}) {
    Corvane::Net::NetworkTemplates::Register(assetId, [assetId, configure] {
        auto* go = Engine::SceneObject::Create(assetId);
        go->SetActive(false);
        go->AddComponent<Corvane::Net::NetworkObject>();
        (go->AddComponent<Parts>(), ...);
        if (configure) configure(*go);
        go->SetActive(true);
        return go;
    });
}

}  // namespace Game
