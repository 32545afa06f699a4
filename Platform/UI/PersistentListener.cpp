/*
 * Turns a stored target and method name into a reflected call, giving up with false at the first
 * step that finds nothing.
 */
#include <corvane/platform/UI/PersistentListener.h>

#include <corvane/platform/Reflection/Reflection.h>

namespace Engine {

bool PersistentListener::Invoke(std::span<const std::any> args) const {
    Object* object = target.get();
    if (!object) return false;
    ObjectRef ref = Ref(*object);
    if (!ref) return false;
    const MethodInfo* method = ref.type->GetMethod(methodName);
    return method && method->Invoke(ref, args);
}

}  // namespace Engine
