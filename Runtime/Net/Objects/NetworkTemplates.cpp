/*
 * Keeps a name-to-factory map behind three static calls and stamps each copy it builds with its
 * template name.
 */
#include <corvane/net/objects/NetworkTemplates.h>

#include <map>

#include <corvane/net/objects/NetworkObject.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Net {

namespace {

// Built on first use, so a registration made during static initialisation still finds a live map.
std::map<std::string, NetworkTemplates::Factory, std::less<>>& Factories() {
    static std::map<std::string, NetworkTemplates::Factory, std::less<>> factories;
    return factories;
}

}  // namespace

void NetworkTemplates::Register(const std::string& assetId, Factory factory) {
    Factories().insert_or_assign(assetId, std::move(factory));
}

bool NetworkTemplates::Has(const std::string& assetId) { return Factories().count(assetId) != 0; }

Engine::SceneObject* NetworkTemplates::Instantiate(const std::string& assetId) {
    const auto found = Factories().find(assetId);
    // An empty factory counts as registered in Has, yet yields null here, since calling it would
    // throw.
    if (found == Factories().end() || !found->second) return nullptr;
    Engine::SceneObject* made = found->second();
    if (!made) return nullptr;
    if (auto* object = made->GetComponent<NetworkObject>()) object->assetId = assetId;
    return made;
}

}  // namespace Corvane::Net
