/*
 * Ties injection to creation and component teardown to destruction; an override that skips the
 * base loses that step.
 */
#include "Framework/Entity/Entity.h"

#include "Framework/Entity/EntityExtensions.h"
#include "Framework/Inject/Inject.h"

namespace Corvane {

void Entity::OnCreate() { Inject(this); }

void Entity::OnDestroy() { Corvane::Destroy(this); }

}  // namespace Corvane
