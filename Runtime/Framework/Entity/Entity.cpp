/*
 * Forwards an entity's creation to field injection and its destruction to component teardown.
 */
#include <corvane/framework/Entity/Entity.h>

#include <corvane/framework/Entity/EntityExtensions.h>
#include <corvane/framework/Inject/Inject.h>

namespace Corvane {

void Entity::OnCreate() { Inject(this); }

void Entity::OnDestroy() { Corvane::Destroy(this); }

}  // namespace Corvane
