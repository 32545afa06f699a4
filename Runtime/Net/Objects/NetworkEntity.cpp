#include <corvane/net/objects/NetworkEntity.h>

#include <corvane/framework/Entity/EntityExtensions.h>
#include <corvane/framework/Inject/Inject.h>
#include <corvane/platform/Reflection/Reflection.h>

// Game entities register under it (their nearest registered base) to get their fields injected.
ENGINE_TYPE("Corvane.Net", Corvane::Net::NetworkEntity, Engine::Behaviour, Corvane::Interface::IEntity);

namespace Corvane::Net {

void NetworkEntity::OnCreate() { Inject(this); }

void NetworkEntity::OnDestroy() { Corvane::Destroy(this); }

}  // namespace Corvane::Net
