#pragma once
// FieldInfo: one registered data member of a reflected type: its name, value type, visibility
// and marks, plus type-erased access (address, boxed get/set, JSON form, enumeration value).
// Owned by its declaring Type; everyone else holds const pointers, valid for the whole run.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/Attributes.h>
#include <corvane/platform/Reflection/Bases.h>
#include <corvane/platform/Reflection/ObjectRef.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {

enum class MemberAccess : std::uint8_t { Public, Protected, Private };

/// What a field of pointer kind (R* or Handle<R>) refers to, for injection and inspectors.
struct ReferenceInfo {
    std::type_index type = typeid(void);                 // R
    std::vector<BaseLink> bases;                         // what R declares (see Bases.h)
    void* (*create)() = nullptr;                         // a new R (null when R is abstract)
    void (*destroy)(void*) = nullptr;                    // deletes what create made
    bool isComponent = false;                            // R is an engine component kind
    bool isTransform = false;                            // R is the transform or derives from it
    Component* (*findOn)(const SceneObject&) = nullptr;  // first R on an object (component kinds)

    /// Whether R is B or declares B among its bases (R's registered record counts as well).
    template <class B>
    bool Is() const {
        return Reaches(std::type_index(typeid(B)));
    }
    /// `ptr` (an R*) as B*, or null.
    template <class B>
    B* Cast(void* ptr) const {
        return static_cast<B*>(ConvertTo(ptr, std::type_index(typeid(B))));
    }
    bool Reaches(std::type_index target) const;
    void* ConvertTo(void* ptr, std::type_index target) const;
};

class FieldInfo {
public:
    const std::string& Name() const { return name; }
    std::type_index FieldType() const { return fieldType; }
    const Type* DeclaringType() const { return declaringType; }
    MemberAccess Access() const { return access; }
    bool IsPrivate() const { return access == MemberAccess::Private; }
    bool IsEnum() const { return isEnum; }

    /// The first mark of type A (or derived from it), or null.
    template <class A>
    const A* GetCustomAttribute() const {
        for (const auto& mark : attributes)
            if (auto* a = dynamic_cast<const A*>(mark.get())) return a;
        return nullptr;
    }
    template <class A>
    bool IsDefined() const {
        return GetCustomAttribute<A>() != nullptr;
    }
    const std::vector<std::shared_ptr<const Attribute>>& GetCustomAttributes() const { return attributes; }

    /// Address of this field inside `obj`, or null when `obj` is not of the declaring type.
    void* Address(ObjectRef obj) const;

    /// Typed access: the field itself when its type is exactly V, otherwise null.
    template <class V>
    V* Get(ObjectRef obj) const {
        if (std::type_index(typeid(V)) != fieldType) return nullptr;
        return static_cast<V*>(Address(obj));
    }

    /// Boxed copy of the value. Throws std::invalid_argument for a foreign object or a field
    /// type that cannot be copied.
    std::any GetValue(ObjectRef obj) const;
    /// Stores a boxed value; the box must hold exactly the field's type (std::bad_any_cast).
    void SetValue(ObjectRef obj, const std::any& value) const;

    /// The numeric value of an enumeration or integer field; empty for other types.
    std::optional<std::int64_t> GetIntegral(ObjectRef obj) const;

    /// Whether the field has a JSON form (plain values, containers of them, reflected records).
    bool IsSerializable() const { return static_cast<bool>(toJson); }
    nlohmann::json ToJson(ObjectRef obj) const;
    /// Overwrites the field from `json`; throws nlohmann::json::exception on a mismatched form.
    void FromJson(ObjectRef obj, const nlohmann::json& json) const;

    /// Set for R* and Handle<R> fields with a polymorphic R.
    const ReferenceInfo* Reference() const { return reference ? &*reference : nullptr; }
    /// Stores `target` (converted to R*) in a reference field. False when the field is not a
    /// reference, `target` is not an R, or `obj` is foreign; null `target` clears the field.
    bool SetReference(ObjectRef obj, Object* target) const;
    /// The object a reference field points at now (null when unset or destroyed).
    Object* GetReference(ObjectRef obj) const;

    /// Builds the record for `member` of class C. Used by TypeBuilder.
    template <class C, class F>
    static std::unique_ptr<FieldInfo> Make(std::string name, F C::*member, const Type* declaring);

    void AddAttribute(std::shared_ptr<const Attribute> mark) { attributes.push_back(std::move(mark)); }
    void SetAccess(MemberAccess value) { access = value; }

private:
    FieldInfo(std::string name, std::type_index type, const Type* declaring)
        : name(std::move(name)), fieldType(type), declaringType(declaring) {}

    std::string name;
    std::type_index fieldType;
    const Type* declaringType;
    MemberAccess access = MemberAccess::Public;
    bool isEnum = false;
    std::vector<std::shared_ptr<const Attribute>> attributes;

    // All take a pointer to the declaring class (already adjusted).
    std::function<void*(void*)> address;
    std::function<std::any(const void*)> getValue;
    std::function<void(void*, const std::any&)> setValue;
    std::function<std::int64_t(const void*)> integral;
    std::function<nlohmann::json(const void*)> toJson;
    std::function<void(void*, const nlohmann::json&)> fromJson;
    std::optional<ReferenceInfo> reference;
    std::function<bool(void*, Object*)> setReference;
    std::function<Object*(void*)> getReference;
};

namespace Detail {

template <class F>
struct PointerTarget {
    using type = void;
};
template <class R>
struct PointerTarget<R*> {
    using type = R;
};
template <class R>
struct PointerTarget<Handle<R>> {
    using type = R;
};

template <class F>
concept JsonConvertible =
    !std::is_pointer_v<F> && requires(nlohmann::json & j, const nlohmann::json& cj, const F& v, F& w) {
    nlohmann::adl_serializer<F>::to_json(j, v);
    nlohmann::adl_serializer<F>::from_json(cj, w);
};

/// JSON of a nested reflected record, by run-time lookup (throws for an unregistered type).
nlohmann::json NestedToJson(std::type_index type, const void* ptr);
void NestedFromJson(std::type_index type, void* ptr, const nlohmann::json& json);

}  // namespace Detail

template <class C, class F>
std::unique_ptr<FieldInfo> FieldInfo::Make(std::string name, F C::*member, const Type* declaring) {
    std::unique_ptr<FieldInfo> field(new FieldInfo(std::move(name), std::type_index(typeid(F)), declaring));
    field->isEnum = std::is_enum_v<F>;
    field->address = [member](void* self) -> void* { return &(static_cast<C*>(self)->*member); };
    if constexpr (std::is_copy_constructible_v<F>) {
        field->getValue = [member](const void* self) { return std::any(static_cast<const C*>(self)->*member); };
    }
    if constexpr (std::is_copy_assignable_v<F>) {
        field->setValue = [member](void* self, const std::any& value) {
            static_cast<C*>(self)->*member = std::any_cast<const F&>(value);
        };
    }
    if constexpr (std::is_enum_v<F> || std::is_integral_v<F>) {
        field->integral = [member](const void* self) {
            return static_cast<std::int64_t>(static_cast<const C*>(self)->*member);
        };
    }
    if constexpr (std::is_polymorphic_v<typename Detail::PointerTarget<F>::type>) {
        using R = typename Detail::PointerTarget<F>::type;
        ReferenceInfo info;
        info.type = std::type_index(typeid(R));
        info.bases = Detail::BaseLinksOf<R>();
        if constexpr (std::is_default_constructible_v<R> && !std::is_abstract_v<R>) {
            info.create = []() -> void* { return new R(); };
            info.destroy = [](void* p) { delete static_cast<R*>(p); };
        }
        info.isComponent = std::is_base_of_v<Component, R>;
        info.isTransform = std::is_base_of_v<Transform, R>;
        if constexpr (std::is_base_of_v<Component, R>) {
            info.findOn = [](const SceneObject& go) -> Component* { return go.GetComponent<R>(); };
        }
        field->reference = info;
        field->setReference = [member](void* self, Object* target) {
            R* typed = nullptr;
            if (target) {
                typed = dynamic_cast<R*>(target);
                if (!typed) return false;
            }
            static_cast<C*>(self)->*member = F(typed);
            return true;
        };
        field->getReference = [member](void* self) -> Object* {
            R* value;
            if constexpr (std::is_pointer_v<F>) {
                value = static_cast<C*>(self)->*member;
            } else {
                value = (static_cast<C*>(self)->*member).get();
            }
            if constexpr (std::is_base_of_v<Object, R>) {
                return value;
            } else {
                return dynamic_cast<Object*>(value);
            }
        };
    } else if constexpr (Detail::JsonConvertible<F>) {
        field->toJson = [member](const void* self) { return nlohmann::json(static_cast<const C*>(self)->*member); };
        field->fromJson = [member](void* self, const nlohmann::json& json) {
            json.get_to(static_cast<C*>(self)->*member);
        };
    } else if constexpr (std::is_class_v<F> && std::is_default_constructible_v<F>) {
        field->toJson = [member](const void* self) {
            return Detail::NestedToJson(std::type_index(typeid(F)), &(static_cast<const C*>(self)->*member));
        };
        field->fromJson = [member](void* self, const nlohmann::json& json) {
            Detail::NestedFromJson(std::type_index(typeid(F)), &(static_cast<C*>(self)->*member), json);
        };
    }
    return field;
}

}  // namespace Engine
