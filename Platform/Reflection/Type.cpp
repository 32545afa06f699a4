#include "Platform/Reflection/Type.h"

#include "Platform/Reflection/Reflection.h"

namespace Engine {

namespace {

// The simple name: after the last dot outside template arguments.
std::string SimpleName(const std::string& fullName) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < fullName.size(); ++i) {
        const char c = fullName[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == '.' && depth == 0)
            start = i + 1;
    }
    return fullName.substr(start);
}

}  // namespace

Type::Type(std::type_index index, std::string fullName)
    : index(index), fullName(std::move(fullName)), name(SimpleName(this->fullName)) {}

const Type* Type::BaseType() const { return baseIndex ? Reflection::FindType(*baseIndex) : nullptr; }

bool Type::IsSameOrSubclassOf(const Type& other) const {
    for (const Type* t = this; t; t = t->BaseType())
        if (t == &other) return true;
    return false;
}

bool Type::IsAssignableTo(std::type_index target, const std::function<bool()>& probe) const {
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = assignable.find(target); it != assignable.end()) return it->second;
    }
    const bool result = probe();
    std::lock_guard lock(cacheMutex);
    assignable[target] = result;
    return result;
}

std::vector<const FieldInfo*> Type::GetFields() const {
    std::vector<const FieldInfo*> result;
    for (const auto& field : fields) result.push_back(field.get());
    for (const Type* base = BaseType(); base; base = base->BaseType())
        for (const auto& field : base->fields)
            if (!field->IsPrivate()) result.push_back(field.get());
    return result;
}

const FieldInfo* Type::GetField(std::string_view fieldName) const {
    for (const FieldInfo* field : GetFields())
        if (field->Name() == fieldName) return field;
    return nullptr;
}

const MethodInfo* Type::GetMethod(std::string_view methodName) const {
    for (const Type* t = this; t; t = t->BaseType())
        for (const auto& method : t->methods)
            if (method->Name() == methodName) return method.get();
    return nullptr;
}

void* Type::Upcast(void* ptr, const Type* target) const {
    const Type* t = this;
    while (t && ptr) {
        if (t == target) return ptr;
        if (!t->toBase) return nullptr;
        ptr = t->toBase(ptr);
        t = t->BaseType();
    }
    return nullptr;
}

}  // namespace Engine
