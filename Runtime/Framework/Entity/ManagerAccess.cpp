/*
 * Asks the global manager afresh on each call, so callers need not include its header.
 */
#include <corvane/framework/Entity/ManagerAccess.h>

#include <corvane/framework/CoreKit/GlobalManager.h>

namespace Corvane::Detail {

Core::EntityManager* EntityManagerOrNull() { return GlobalManager::Entity(); }
Core::SceneManager* SceneManagerOrNull() { return GlobalManager::Scene(); }

}  // namespace Corvane::Detail
