#pragma once
// NetworkTemplates: the object templates a client can spawn by name (a spawn message's assetId)
// and the server instantiates for players. A template is a factory that builds a new live copy
// of the scene object in code; the copy's NetworkObject gets the template's name as its assetId.
// Game code registers its templates at start-up, before any spawn arrives; entries live for the
// run. Main thread only.
#include <functional>
#include <string>

namespace Engine {
class SceneObject;
}

namespace Corvane::Net {

class NetworkTemplates {
public:
    using Factory = std::function<Engine::SceneObject*()>;

    /// Stores the factory under `assetId`, replacing an earlier one.
    static void Register(const std::string& assetId, Factory factory);
    [[nodiscard]] static bool Has(const std::string& assetId);
    /// A new copy of the template, or none when no template has this name (logged by the caller).
    static Engine::SceneObject* Instantiate(const std::string& assetId);
};

}  // namespace Corvane::Net
