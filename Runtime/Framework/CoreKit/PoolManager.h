#pragma once

namespace Corvane::Core {

/// Pools of scene objects keyed by template path. (Filled in with the scene-object pool work.)
class PoolManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

}  // namespace Corvane::Core
