#include <corvane/net/objects/NetworkUtils.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include <corvane/net/objects/ObjectContext.h>
#include <corvane/net/session/PeerContext.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Net {

NetworkObject* NetworkUtils::GetNetworkObject(std::uint32_t objectId) {
    if (objectId == 0) return nullptr;
    // Inside a handler the dispatching session alone answers: the same id names another object
    // (or none) in each session of the process. A connection made on its own has no objects.
    if (PeerContext* dispatching = PeerContext::Dispatching()) {
        if (const auto* session = dynamic_cast<const ObjectContext*>(dispatching)) return session->FindSpawned(objectId);
    }
    if (const ObjectContext* session = ObjectContext::Default()) return session->FindSpawned(objectId);
    return installed ? installed(objectId) : nullptr;
}

bool NetworkUtils::IsSceneObject(const NetworkObject& object) {
    const Engine::SceneObject* go = object.sceneObject();
    return object.sceneId != 0 && go && go->scene() != nullptr;
}

std::int32_t NetworkUtils::GenerateRandom() {
    std::random_device source;  // the kernel's random source on Linux
    const std::uint32_t bits = source();
    std::int32_t value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    // The absolute value of the most negative number does not exist; it stays the largest one.
    if (value == INT32_MIN) return INT32_MAX;
    return value < 0 ? -value : value;
}

}  // namespace Corvane::Net
