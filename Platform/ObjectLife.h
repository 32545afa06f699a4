#pragma once
// ObjectLife: the shared record behind every liveness handle. The platform owns each
// Engine::Object; the object owns one ObjectLife and shares it with every handle taken from it.
// `destroyed` turns true the moment the object is destroyed, `object` turns null when its memory
// is freed (end of frame). Main thread only.
#include <memory>

namespace Engine {

class Object;

struct ObjectLife {
    Object* object = nullptr;
    bool destroyed = false;
};

/// The life record of `object` (null for a null object).
std::shared_ptr<ObjectLife> LifeOf(const Object* object);

}  // namespace Engine
