#pragma once
// Screen: facts of the screen the game draws on (through the attached GUI back end) and the
// sleep setting. Without a back end the screen is 1920 × 1080 at 96 dpi. Main thread only.
#include <string>

#include <corvane/platform/Gui/GuiBackend.h>

namespace Engine {

class Screen {
public:
    /// Sleep timeout values: never dim the screen, or follow the system setting (the default).
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;

    [[nodiscard]] static int width();
    [[nodiscard]] static int height();
    [[nodiscard]] static float dpi();
    [[nodiscard]] static DisplayMode currentResolution();
    /// "1920 x 1080 @ 60Hz".
    [[nodiscard]] static std::string ResolutionText(const DisplayMode& mode);

    [[nodiscard]] static int sleepTimeout();
    /// Kept for the game to read; a desktop window has no screen-dimming control of its own.
    static void SetSleepTimeout(int value);
};

}  // namespace Engine
