/*
 * Ties a GUI window, the global Gui backend and a DebugManager together for one owner's lifetime.
 * Open attaches the window before creating the manager, and returns null without creating either
 * when the window fails.
 */
#include <corvane/debugger/Window/DebuggerWindow.h>

#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane {

std::unique_ptr<DebuggerWindow> DebuggerWindow::Open(const Engine::WindowGui::Settings& settings, std::string* error) {
    auto gui = Engine::WindowGui::Open(settings, error);
    if (!gui) return nullptr;
    std::unique_ptr<DebuggerWindow> opened(new DebuggerWindow());
    opened->gui = std::move(gui);
    Engine::Gui::Attach(opened->gui.get());
    auto* object = Engine::SceneObject::Create("Debugger");
    opened->manager = object->AddComponent<DebugManager>();
    return opened;
}

DebuggerWindow::~DebuggerWindow() {
    // Another backend may have been attached since; that one is left alone.
    if (Engine::Gui::backend() == gui.get()) Engine::Gui::Detach();
}

}  // namespace Corvane
