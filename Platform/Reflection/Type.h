#pragma once
// Type: the registry's record of one class: full and simple name, base type, factory, fields
// and named methods. Created by Reflection::Register and owned by the registry for the whole
// run; callers hold const pointers.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <corvane/platform/Reflection/Bases.h>
#include <corvane/platform/Reflection/FieldInfo.h>
#include <corvane/platform/Reflection/MethodInfo.h>

namespace Engine {

class Assembly;

class Type {
public:
    Type(std::type_index index, std::string fullName);

    std::type_index Index() const { return index; }
    /// Dotted full name, e.g. "Corvane.Core.EntityManager".
    const std::string& FullName() const { return fullName; }
    /// The part after the last dot, e.g. "EntityManager".
    const std::string& Name() const { return name; }
    /// The registered base type, or null.
    const Type* BaseType() const;
    const Assembly* GetAssembly() const { return assembly; }
    bool IsAbstract() const { return !factory; }

    /// True when `other` is this type or one of its registered base types.
    bool IsSameOrSubclassOf(const Type& other) const;
    /// True when this type is T or declares T among its bases (see Bases.h), directly or through
    /// a registered base.
    template <class T>
    bool IsAssignableTo() const {
        return IsAssignableTo(std::type_index(typeid(T)));
    }
    bool IsAssignableTo(std::type_index target) const;
    /// `ptr` (an object of exactly this type) converted to T*, or null when T is not a base.
    template <class T>
    T* Cast(void* ptr) const {
        return static_cast<T*>(ConvertTo(ptr, std::type_index(typeid(T))));
    }
    /// `ptr` (an object of exactly this type) converted to `target`; null when `ptr` is null or
    /// `target` is not a base.
    void* ConvertTo(void* ptr, std::type_index target) const;
    /// The bases this type was registered with, then those its classes declare.
    const std::vector<BaseLink>& BaseLinks() const { return bases; }

    /// The first class-level mark of type A (or derived), own first then along the base
    /// chain; null when there is none.
    template <class A>
    const A* GetCustomAttribute(bool inherit = true) const {
        for (const Type* t = this; t; t = inherit ? t->BaseType() : nullptr)
            for (const auto& mark : t->attributes)
                if (auto* a = dynamic_cast<const A*>(mark.get())) return a;
        return nullptr;
    }
    /// Every class-level mark of this type (not inherited).
    const std::vector<std::shared_ptr<const Attribute>>& GetCustomAttributes() const { return attributes; }

    /// Own fields in declaration order, then the inherited ones that are not private.
    std::vector<const FieldInfo*> GetFields() const;
    const std::vector<std::unique_ptr<FieldInfo>>& DeclaredFields() const { return fields; }
    /// A field by name among GetFields(), or null.
    const FieldInfo* GetField(std::string_view fieldName) const;
    /// A method by name, own first then along the base chain, or null.
    const MethodInfo* GetMethod(std::string_view methodName) const;

    /// A new default-constructed object as T* (owned by the caller), or null when this type is
    /// abstract or does not derive from T.
    template <class T>
    std::unique_ptr<T> CreateInstance() const {
        if (!factory) return nullptr;
        void* raw = factory();
        if (T* typed = Cast<T>(raw)) return std::unique_ptr<T>(typed);
        deleter(raw);
        return nullptr;
    }

    /// Converts a pointer to this type into a pointer to `target` (this type or one of its
    /// bases); null when `target` is not among them.
    void* Upcast(void* ptr, const Type* target) const { return target ? ConvertTo(ptr, target->Index()) : nullptr; }

private:
    friend class Reflection;
    template <class T>
    friend class TypeBuilder;

    std::type_index index;
    std::string fullName;
    std::string name;
    std::optional<std::type_index> baseIndex;
    std::vector<BaseLink> bases;
    void* (*factory)() = nullptr;
    void (*deleter)(void*) = nullptr;
    const Assembly* assembly = nullptr;
    std::vector<std::unique_ptr<FieldInfo>> fields;
    std::vector<std::unique_ptr<MethodInfo>> methods;
    std::vector<std::shared_ptr<const Attribute>> attributes;
};

}  // namespace Engine
