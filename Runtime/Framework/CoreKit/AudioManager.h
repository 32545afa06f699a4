#pragma once

namespace Corvane::Core {

/// Music and sound effects. (Filled in with the audio work.)
class AudioManager {
public:
    void OnEnable() {}
    void OnDisable() {}
};

}  // namespace Corvane::Core
