#pragma once

namespace Corvane::Core {

/// Entity/component registry. (Filled in with the entity work.)
class EntityManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

} // namespace Corvane::Core
