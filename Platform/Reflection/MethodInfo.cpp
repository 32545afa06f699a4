/*
 * Runs a reflected member function on an object, passing its arguments boxed.
 */
#include <corvane/platform/Reflection/MethodInfo.h>

#include <corvane/platform/Reflection/Type.h>

namespace Engine {

bool MethodInfo::Invoke(ObjectRef obj, std::span<const std::any> args, std::any* result) const {
    if (!obj || args.size() != parameters.size()) return false;
    void* self = obj.type->Upcast(obj.ptr, declaringType);
    if (!self) return false;
    // Types must be identical, since any_cast in Call does not convert: a boxed int is refused for
    // a long parameter.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (std::type_index(args[i].type()) != parameters[i]) return false;
    std::any value = call(self, args);
    if (result) *result = std::move(value);
    return true;
}

}  // namespace Engine
