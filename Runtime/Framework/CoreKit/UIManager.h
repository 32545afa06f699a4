#pragma once

namespace Corvane::Core {

/// UI panels and their canvas. (Filled in with the UI work.)
class UIManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

}  // namespace Corvane::Core
