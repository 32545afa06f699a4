#pragma once

namespace Corvane::Core {

/// The JSON store. (Filled in with the storage work.)
class JsonManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

}  // namespace Corvane::Core
