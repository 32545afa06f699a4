#pragma once
// Assembly: a module (the program itself, the framework, a loaded game library) with the types
// it registered, in registration order. Owned by the registry.
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Type;

class Assembly {
public:
    explicit Assembly(std::string name) : name(std::move(name)) {}

    /// Simple name, e.g. "HotUpdate".
    const std::string& GetName() const { return name; }
    const std::vector<const Type*>& GetTypes() const { return types; }
    /// The type with this full name, or null.
    const Type* GetType(std::string_view fullName) const;

private:
    friend class Reflection;
    std::string name;
    std::vector<const Type*> types;
};

}  // namespace Engine
