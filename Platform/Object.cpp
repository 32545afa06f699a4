#include "Platform/Object.h"

#include <utility>

namespace Engine {
namespace {

int nextInstanceId = 1;

// Destroyed objects wait here until the end of the frame, so that code still running on them
// (a behaviour destroying itself) never touches freed memory.
std::vector<std::unique_ptr<Object>>& Graveyard() {
    static std::vector<std::unique_ptr<Object>> graveyard;
    return graveyard;
}

}  // namespace

std::shared_ptr<ObjectLife> LifeOf(const Object* object) { return object ? object->lifeRecord() : nullptr; }

Object::Object() : life(std::make_shared<ObjectLife>()), instanceId(nextInstanceId++) { life->object = this; }

Object::~Object() {
    life->destroyed = true;
    life->object = nullptr;
}

void Object::Destroy(Object* object) {
    // The destroy moments run before the object is marked, so it is still alive inside its own
    // OnDisable/OnDestroy; a second Destroy meanwhile is ignored.
    if (!object || object->IsDestroyed() || object->destroyRequested) return;
    object->destroyRequested = true;
    object->OnDestroyRequested();
}

void Object::Bury(std::unique_ptr<Object> object) {
    if (object) Graveyard().push_back(std::move(object));
}

void Object::FlushDestroyed() {
    auto& graveyard = Graveyard();
    // Destructors may bury further objects; keep going until the graveyard stays empty.
    while (!graveyard.empty()) {
        auto batch = std::move(graveyard);
        graveyard.clear();
        batch.clear();
    }
}

}  // namespace Engine
