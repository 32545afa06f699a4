#pragma once
// NetworkPrefab: the network manager's scene object, made the way the "Prefabs/NetworkManager"
// template lays it out: a root "NetworkManager" carrying the NetworkManager, a child "Transport"
// carrying the NetworkTransport (the manager's `transport` is injected from there) and a child
// "Discovery". Complete gives a template instance the components it does not carry yet; Build
// makes the whole tree in code where no content is at hand. `configure` sets the fields before
// the components are created (the transport reads its tuning then, the manager fills its
// sub-managers). The framework must be booted. The scene owns the object; it survives scene
// changes.
#include <functional>

#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/session/NetworkTransport.h>

namespace Engine {
class SceneObject;
}

namespace Corvane::Net {

struct NetworkPrefab {
    using Configure = std::function<void(NetworkManager& manager, NetworkTransport& transport)>;

    /// The template's path in the sample content.
    static constexpr const char* PATH = "Prefabs/NetworkManager";

    /// Adds what `instance` lacks (an instance of the template), configures and wakes it up.
    /// Null when the template's components are of another kind than these.
    static NetworkManager* Complete(Engine::SceneObject* instance, const Configure& configure = {});
    /// The same tree built in code.
    static NetworkManager* Build(const Configure& configure = {});
};

}  // namespace Corvane::Net
