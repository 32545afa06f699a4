#pragma once
// FrameworkBoot: sets the framework up as the boot scene would. One call creates the service
// managers (owned here for the whole run), the "GlobalManager" scene object with its "PoolManager"
// and "UICanvas" children (the canvas with its five layer containers "Layer1" … "Layer5"), marks it to survive scene
// changes, wires the managers into the global manager and activates it (creation and enable steps run). Programs call
// Boot once at start; tests call it after Engine::Application::Reset.
#include <corvane/framework/CoreKit/GlobalManager.h>

namespace Corvane {

class FrameworkBoot {
public:
    /// Boots the framework; with a live global manager already present, returns that one. Adds a
    /// default "SettingManager" resource when none is present.
    static GlobalManager* Boot();
    /// Quits the application (if it is not quitting yet) and releases the service managers once
    /// the quit has run: called inside a frame (a quit button), the quit and the disable steps of
    /// the managers run when the frame ends, and the managers are released after them.
    static void Shutdown();
};

}  // namespace Corvane
