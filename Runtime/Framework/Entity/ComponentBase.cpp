/*
 * Guards OnDestroy with a flag set beforehand, so even a nested request cannot repeat it.
 */
#include <corvane/framework/Entity/ComponentBase.h>

namespace Corvane {

void ComponentBase::OnDestroyRequested() {
    if (!destroyStepRan) {
        destroyStepRan = true;
        OnDestroy();
    }
    DataObject::OnDestroyRequested();
}

}  // namespace Corvane
