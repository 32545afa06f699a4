#pragma once
// Field injection: fills the fields of an entity marked with InjectAttribute (they must be
// registered with the reflection registry, as R* or Engine::Handle<R>):
//  - framework components: the entity's own component of that type;
//  - engine components: the one named by the mark on a descendant object; a transform from the
//    descendant named after the capitalised field name; anything else from the entity's own
//    object, or else from that descendant;
//  - other types are left alone.
// A button or toggle taken from a descendant whose name is also a registered method of the
// entity is wired to it: a click (or value change) sends that message to the entity's object,
// unless a panel on that object is frozen.
#include <string>
#include <string_view>

namespace Engine {
class Transform;
}

namespace Corvane::Interface {
class IEntity;
}

namespace Corvane {

void Inject(Interface::IEntity* entity);

/// The first descendant of `parent` named `name`, depth-first in child order (inactive ones
/// included), or null.
Engine::Transform* GetChild(const Engine::Transform* parent, std::string_view name);

/// `name` with its first letter in upper case.
std::string Capitalize(std::string_view name);

}  // namespace Corvane
