#pragma once
// The two service managers this code reaches through the global manager; null when the global
// manager is not alive (before the framework exists and once the application starts to quit).

namespace Corvane::Core {
class EntityManager;
class SceneManager;
}  // namespace Corvane::Core

namespace Corvane::Detail {

Core::EntityManager* EntityManagerOrNull();
Core::SceneManager* SceneManagerOrNull();

}  // namespace Corvane::Detail
