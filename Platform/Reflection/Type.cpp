/*
 * Answers questions about one reflected class by walking two structures. The chain of nearest
 * registered bases serves fields, methods and subclass tests, while the list of base links serves
 * casts and assignability, interfaces included.
 */
#include <corvane/platform/Reflection/Type.h>

#include <corvane/platform/Reflection/Reflection.h>

namespace Engine {

namespace {

// The simple name: after the last dot outside template arguments.
std::string SimpleName(const std::string& fullName) {
    // Counts open template brackets so that dots inside them are skipped: in "Game.Box<Core.Item>"
    // only the dot at index 4 counts, start becomes 5 and the result is "Box<Core.Item>".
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

// The name is computed from the member, as the parameter of the same name has already been moved
// from. This relies on fullName being declared before name.
Type::Type(std::type_index index, std::string fullName)
    : index(index), fullName(std::move(fullName)), name(SimpleName(this->fullName)) {}

// Looked up on each call, so a base may be registered after the types derived from it.
const Type* Type::BaseType() const { return baseIndex ? Reflection::FindType(*baseIndex) : nullptr; }

bool Type::IsSameOrSubclassOf(const Type& other) const {
    for (const Type* t = this; t; t = t->BaseType())
        if (t == &other) return true;
    return false;
}

bool Type::IsAssignableTo(std::type_index target) const {
    bool found = false;
    Detail::ConvertAlongBases(index, bases, nullptr, target, found);
    return found;
}

void* Type::ConvertTo(void* ptr, std::type_index target) const {
    // A null result alone cannot tell a missing base from a null input, hence the separate flag.
    bool found = false;
    void* converted = Detail::ConvertAlongBases(index, bases, ptr, target, found);
    return found ? converted : nullptr;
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
    // The vector is temporary, but the records it points to are owned by their types.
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

namespace Detail {

void* ConvertAlongBases(std::type_index self, const std::vector<BaseLink>& links, void* ptr, std::type_index target,
                        bool& found) {
    if (self == target) {
        found = true;
        return ptr;
    }
    for (const BaseLink& link : links)
        if (link.type == target) {
            found = true;
            return link.cast(ptr);
        }
    // A registered base may know further bases (the ones named when it was registered).
    for (const BaseLink& link : links)
        if (const Type* base = Reflection::FindType(link.type)) {
            // The pointer is cast one link at a time, so each step applies its own adjustment
            // under multiple inheritance.
            void* converted = ConvertAlongBases(base->Index(), base->BaseLinks(), link.cast(ptr), target, found);
            if (found) return converted;
        }
    return nullptr;
}

}  // namespace Detail

}  // namespace Engine
