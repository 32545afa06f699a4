#include <corvane/net/objects/NetworkUtils.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include <corvane/platform/SceneObject.h>

namespace Corvane::Net {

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
