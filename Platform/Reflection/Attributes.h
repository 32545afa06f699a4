#pragma once
// Marks that reflected fields and types carry. A mark is any class derived from Attribute;
// the registry stores them on the field and callers look them up by type.
#include <string>
#include <utility>

namespace Engine {

/// Base of every mark. Marks are immutable once registered.
class Attribute {
public:
    virtual ~Attribute() = default;
};

/// Marks a field for injection; `name` is the descendant object to take it from (empty: the
/// field's own rules decide).
class InjectAttribute : public Attribute {
public:
    InjectAttribute() = default;
    explicit InjectAttribute(std::string name) : name(std::move(name)) {}
    std::string name;
};

/// Marks the key field of a data-table row type.
class KeyAttribute : public Attribute {};

/// Editor-only: shows a string setting as a folder picker. No effect at run time.
class FolderAttribute : public Attribute {};

}  // namespace Engine
