#pragma once
// DebugAttribute: the class mark of an inspector naming the component type it serves (exactly
// that type: a subclass of it finds no inspector).
#include <typeindex>

#include <corvane/platform/Reflection/Attributes.h>

namespace Corvane {

class DebugAttribute : public Engine::Attribute {
public:
    explicit DebugAttribute(std::type_index type) : type(type) {}
    std::type_index type;
};

}  // namespace Corvane
