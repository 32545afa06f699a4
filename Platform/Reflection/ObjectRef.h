#pragma once
// ObjectRef: an object seen through the reflection registry, as (its registered type, a pointer
// to the most-derived object). Fields and methods take one so that inherited members can be
// reached with the right pointer adjustment even under multiple inheritance.
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace Engine {

class Type;

struct ObjectRef {
    const Type* type = nullptr;
    void* ptr = nullptr;

    explicit operator bool() const { return type != nullptr && ptr != nullptr; }
};

/// The registered type of a run-time type, or null. Defined in Reflection.cpp.
const Type* FindRegisteredType(std::type_index index);

/// `obj` by its run-time type (polymorphic classes), or by its static type when the run-time
/// type was never registered. The type is null when neither is registered.
template <class T>
ObjectRef Ref(T& obj) {
    using U = std::remove_cv_t<T>;
    auto* self = const_cast<U*>(&obj);
    if constexpr (std::is_polymorphic_v<U>) {
        if (const Type* dynamicType = FindRegisteredType(std::type_index(typeid(*self))))
            return ObjectRef{dynamicType, dynamic_cast<void*>(self)};
    }
    return ObjectRef{FindRegisteredType(std::type_index(typeid(U))), self};
}

}  // namespace Engine
