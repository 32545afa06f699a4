#pragma once

namespace Corvane::Core {

/// Asset bundles. (Filled in with the asset work.)
class AssetManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

}  // namespace Corvane::Core
