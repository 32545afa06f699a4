/*
 * Answers from the attached GUI back end, with fixed desktop values for density and display mode
 * when there is none, so callers need no check of their own.
 */
#include <corvane/platform/Gui/Screen.h>

#include <corvane/platform/Gui/Gui.h>

namespace Engine {
namespace {
// Held here rather than in the back end, so it survives attaching another one.
int sleepValue = Screen::SystemSetting;
}

int Screen::width() { return Gui::screenSize().x; }
int Screen::height() { return Gui::screenSize().y; }

float Screen::dpi() {
    if (auto* b = Gui::backend()) return b->dpi();
    return 96.0f;
}

DisplayMode Screen::currentResolution() {
    if (auto* b = Gui::backend()) return b->displayMode();
    return {1920, 1080, 60};
}

std::string Screen::ResolutionText(const DisplayMode& mode) {
    return std::to_string(mode.width) + " x " + std::to_string(mode.height) + " @ " + std::to_string(mode.refreshRate) +
           "Hz";
}

int Screen::sleepTimeout() { return sleepValue; }
void Screen::SetSleepTimeout(int value) { sleepValue = value; }

}  // namespace Engine
