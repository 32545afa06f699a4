/*
 * Gives type-erased access to a field through the callables that FieldInfo::Make installed. The
 * object is upcast to the declaring type before one is called, because they cast the raw pointer
 * unchecked. Value and JSON access throw for a foreign object or an unsupported field type, while
 * Address and the reference accessors answer null or false. ReferenceInfo prefers a type's
 * registered record and falls back on the links captured at compile time.
 */
#include <corvane/platform/Reflection/FieldInfo.h>

#include <stdexcept>
#include <utility>

#include <corvane/platform/Reflection/Reflection.h>

namespace Engine {

void* FieldInfo::Address(ObjectRef obj) const {
    if (!obj) return nullptr;
    void* self = obj.type->Upcast(obj.ptr, declaringType);
    return self ? address(self) : nullptr;
}

namespace {

// The upcast pointer can differ from obj.ptr under multiple inheritance, so callers must pass on
// the result, not the original. An empty reference and a foreign type end in the same exception.
void* Checked(const FieldInfo& field, ObjectRef obj) {
    void* self = obj ? obj.type->Upcast(obj.ptr, field.DeclaringType()) : nullptr;
    if (!self) throw std::invalid_argument("field " + field.Name() + " does not belong to this object");
    return self;
}

}  // namespace

std::any FieldInfo::GetValue(ObjectRef obj) const {
    void* self = Checked(*this, obj);
    if (!getValue) throw std::invalid_argument("field " + name + " cannot be copied");
    return getValue(self);
}

void FieldInfo::SetValue(ObjectRef obj, const std::any& value) const {
    void* self = Checked(*this, obj);
    if (!setValue) throw std::invalid_argument("field " + name + " cannot be assigned");
    setValue(self, value);
}

std::optional<std::int64_t> FieldInfo::GetIntegral(ObjectRef obj) const {
    // Tested before the object is, so a field that is neither an enumeration nor an integer gives
    // an empty result even for a foreign object.
    if (!integral) return std::nullopt;
    return integral(Checked(*this, obj));
}

nlohmann::json FieldInfo::ToJson(ObjectRef obj) const {
    void* self = Checked(*this, obj);
    if (!toJson) throw std::invalid_argument("field " + name + " has no JSON form");
    return toJson(self);
}

void FieldInfo::FromJson(ObjectRef obj, const nlohmann::json& json) const {
    void* self = Checked(*this, obj);
    if (!fromJson) throw std::invalid_argument("field " + name + " has no JSON form");
    fromJson(self, json);
}

bool FieldInfo::SetReference(ObjectRef obj, Object* target) const {
    if (!setReference) return false;
    void* self = obj ? obj.type->Upcast(obj.ptr, declaringType) : nullptr;
    // The callable returns false for a target of the wrong kind and leaves the field unchanged.
    return self && setReference(self, target);
}

Object* FieldInfo::GetReference(ObjectRef obj) const {
    if (!getReference) return nullptr;
    void* self = obj ? obj.type->Upcast(obj.ptr, declaringType) : nullptr;
    return self ? getReference(self) : nullptr;
}

bool ReferenceInfo::Reaches(std::type_index target) const {
    if (const Type* registered = Reflection::FindType(type)) return registered->IsAssignableTo(target);
    bool found = false;
    // With a null pointer the returned value says nothing, so only `found` carries the answer.
    Detail::ConvertAlongBases(type, bases, nullptr, target, found);
    return found;
}

void* ReferenceInfo::ConvertTo(void* ptr, std::type_index target) const {
    if (const Type* registered = Reflection::FindType(type)) return registered->ConvertTo(ptr, target);
    bool found = false;
    void* converted = Detail::ConvertAlongBases(type, bases, ptr, target, found);
    return found ? converted : nullptr;
}

namespace Detail {

nlohmann::json NestedToJson(std::type_index type, const void* ptr) {
    // The lookup runs at conversion time, so a nested type may be registered after the field that
    // uses it.
    const Type* t = Reflection::FindType(type);
    if (!t) throw std::invalid_argument(std::string("type without a JSON form: ") + type.name());
    return Reflection::ToJson(ObjectRef{t, const_cast<void*>(ptr)});
}

void NestedFromJson(std::type_index type, void* ptr, const nlohmann::json& json) {
    const Type* t = Reflection::FindType(type);
    if (!t) throw std::invalid_argument(std::string("type without a JSON form: ") + type.name());
    Reflection::FromJson(ObjectRef{t, ptr}, json);
}

}  // namespace Detail
}  // namespace Engine
