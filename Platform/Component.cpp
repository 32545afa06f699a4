#include <corvane/platform/Component.h>

#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {

Transform* Component::transform() const { return owner ? owner->transform() : nullptr; }

void Component::OnDestroyRequested() {
    // Once the owner itself is destroyed, its Transform may go too.
    if (owner && owner->transform() == this && !owner->IsDestroyed()) {
        CancelDestroy();
        Log::Error("Destroying the Transform of '" + owner->name() +
                   "' is not allowed; destroy its scene object instead");
        return;
    }
    MarkDestroyed();
    if (owner) Bury(owner->Detach(this));
}

}  // namespace Engine
