#pragma once

namespace Corvane::Core {

/// The resource update. (Filled in with the resource-update work.)
class RequestManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

}  // namespace Corvane::Core
