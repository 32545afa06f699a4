/*
 * Keeps the current quality level as an index into a fixed list of names.
 */
#include <corvane/platform/Gui/QualitySettings.h>

#include <algorithm>

namespace Engine {
namespace {
// Starts at High.
int currentLevel = 3;
}

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> levels{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return levels;
}

int QualitySettings::GetQualityLevel() { return currentLevel; }

void QualitySettings::SetQualityLevel(int level) {
    // Out-of-range levels go to the nearest end: 9 becomes 5.
    currentLevel = std::clamp(level, 0, static_cast<int>(names().size()) - 1);
}

}  // namespace Engine
