#include <corvane/platform/Object.h>

#include <utility>

#include <corvane/platform/Application.h>

namespace Engine {
namespace {

int nextInstanceId = 1;

// Destroyed objects wait here until the end of the frame, so that code still running on them
// (a behaviour destroying itself) never touches freed memory.
struct GraveyardState {
    std::vector<std::unique_ptr<Object>> objects;
};

std::vector<std::unique_ptr<Object>>& Graveyard() {
    return detail::ProcessState<GraveyardState>(detail::ProcessSlot::Objects).objects;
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
