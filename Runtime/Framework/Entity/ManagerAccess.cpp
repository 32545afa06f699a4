/*
 * Forwards to GlobalManager here, so that users of the header need only forward declarations.
 */
#include "Framework/Entity/ManagerAccess.h"

#include "Framework/CoreKit/GlobalManager.h"

namespace Corvane::Detail {

Core::EntityManager* EntityManagerOrNull() { return GlobalManager::Entity(); }
Core::SceneManager* SceneManagerOrNull() { return GlobalManager::Scene(); }

}  // namespace Corvane::Detail
