#pragma once
// ObjectLife: the shared record behind every liveness handle. The platform owns each
// Engine::Object; the object owns one ObjectLife and shares it with every handle taken from it.
// `destroyed` turns true the moment the object is destroyed, `object` turns null when its memory
// is freed (end of frame). Main thread only.
//
// LifeToken gives a plain object (not an Engine::Object: a service manager, a helper owned by
// game code) the same record: derive from it, and every delegate made from the object's member
// functions, or with the object as its identity, does nothing once the object is gone.
#include <memory>

namespace Engine {

class Object;

struct ObjectLife {
    Object* object = nullptr;
    bool destroyed = false;
};

/// The life record of `object` (null for a null object).
std::shared_ptr<ObjectLife> LifeOf(const Object* object);

class LifeToken {
public:
    LifeToken() : life(std::make_shared<ObjectLife>()) {}
    ~LifeToken() { life->destroyed = true; }
    // A copy is another object with a life of its own.
    LifeToken(const LifeToken&) : LifeToken() {}
    LifeToken& operator=(const LifeToken&) { return *this; }

    /// Shared with the delegates bound to the owner; `destroyed` turns true when the owner dies.
    [[nodiscard]] const std::shared_ptr<ObjectLife>& tokenRecord() const { return life; }

private:
    std::shared_ptr<ObjectLife> life;
};

}  // namespace Engine
