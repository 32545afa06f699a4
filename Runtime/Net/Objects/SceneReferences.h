#pragma once
// The engine's transforms and scene objects as remote-call arguments and message fields: each
// travels as the id of the network object on its scene object (0 = none). The start-up
// registration fills their codec slots; these are the scene layer's answers to the codecs.
#include <string>

#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/SceneReference.h>
#include <corvane/net/wire/TypeName.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Transform.h>

namespace Corvane::Net {

template <>
struct SceneReference<Engine::Transform> {
    static constexpr const char* Kind = "Transform";
    static constexpr bool IsTransform = true;
    static NetworkObject* NetworkObjectOf(const Engine::Transform& transform) {
        Engine::SceneObject* go = transform.sceneObject();
        return go ? go->GetComponent<NetworkObject>() : nullptr;
    }
    static Engine::Transform* FromNetworkObject(NetworkObject& object) {
        Engine::SceneObject* go = object.sceneObject();
        return go ? go->transform() : nullptr;
    }
    static std::string Describe(const Engine::Transform& transform) {
        const Engine::SceneObject* go = transform.sceneObject();
        return go ? go->name() : std::string();
    }
};

template <>
struct SceneReference<Engine::SceneObject> {
    static constexpr const char* Kind = "SceneObject";
    static NetworkObject* NetworkObjectOf(const Engine::SceneObject& go) {
        return go.GetComponent<NetworkObject>();
    }
    static Engine::SceneObject* FromNetworkObject(NetworkObject& object) { return object.sceneObject(); }
    static std::string Describe(const Engine::SceneObject& go) { return go.name(); }
};

// Their names inside method keys.
CORVANE_NET_TYPE_NAME(Engine::Transform*, "Engine.Transform");
CORVANE_NET_TYPE_NAME(Engine::SceneObject*, "Engine.SceneObject");

}  // namespace Corvane::Net
