#pragma once

namespace Corvane::Core {

/// Scene loading and the scene registry. (Filled in with the scene work.)
class SceneManager {
public:
    bool isLoading = false;
    void OnEnable() {}
    void OnDisable() {}
};

} // namespace Corvane::Core
