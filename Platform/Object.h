#pragma once
// Object: the base of everything the platform owns and hands out (scene objects, components,
// engine data objects). Ownership: a scene owns its scene objects, a scene object owns its
// components, the data-object store owns data objects. Everyone else holds an Engine::Handle,
// which answers "null or destroyed". Destroy marks the object destroyed at once (handles turn
// null, the disable and destroy moments run) and frees its memory at the end of the frame.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/platform/ObjectLife.h>

namespace Engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    [[nodiscard]] const std::string& name() const { return objectName; }
    void SetName(std::string value) { objectName = std::move(value); }
    /// Unique per object for the whole run.
    [[nodiscard]] int InstanceId() const { return instanceId; }
    /// True from the moment Destroy was called on it (or its scene object, or its scene).
    [[nodiscard]] bool IsDestroyed() const { return life->destroyed; }
    [[nodiscard]] const std::shared_ptr<ObjectLife>& lifeRecord() const { return life; }

    /// Destroys a scene object (with its children and components), a component, or a data
    /// object. Null or already destroyed objects are ignored. Destroying a scene object's
    /// Transform alone is refused with an error.
    static void Destroy(Object* object);
    /// Whether `object` is set and not destroyed. Only for pointers whose memory is known to be
    /// valid (this frame); prefer Handle::IsAlive.
    static bool IsAlive(const Object* object) { return object && !object->IsDestroyed(); }

    /// Frees every object destroyed so far. Run by the frame loop at the end of each frame.
    static void FlushDestroyed();

protected:
    friend class SceneGraph;  // unloading a scene buries the scene object itself

    /// Runs the kind-specific destruction (moments, detaching, handing over ownership to the
    /// graveyard). Called once, after the object was marked destroyed.
    virtual void OnDestroyRequested() = 0;
    /// Moves ownership of a destroyed object to the graveyard until the end of the frame.
    static void Bury(std::unique_ptr<Object> object);
    void MarkDestroyed() { life->destroyed = true; }
    /// Lets a refused destruction be asked for again later.
    void CancelDestroy() { destroyRequested = false; }

private:
    bool destroyRequested = false;
    std::shared_ptr<ObjectLife> life;
    std::string objectName;
    int instanceId;
};

}  // namespace Engine
