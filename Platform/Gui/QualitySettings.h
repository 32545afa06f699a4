#pragma once
// QualitySettings: the quality levels a game can pick from, 0 (lowest) to 5 (highest), and the
// current one (default 3). The window back end has no quality-dependent rendering of its own;
// the level is kept for the game and shown by the debugger. Main thread only.
#include <string>
#include <vector>

namespace Engine {

class QualitySettings {
public:
    [[nodiscard]] static const std::vector<std::string>& names();
    [[nodiscard]] static int GetQualityLevel();
    /// Clamped to the defined levels.
    static void SetQualityLevel(int level);
    static void IncreaseLevel() { SetQualityLevel(GetQualityLevel() + 1); }
    static void DecreaseLevel() { SetQualityLevel(GetQualityLevel() - 1); }
};

}  // namespace Engine
