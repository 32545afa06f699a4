#pragma once

namespace Corvane::Core {

/// Data tables. (Filled in with the data-table work.)
class DataManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

}  // namespace Corvane::Core
