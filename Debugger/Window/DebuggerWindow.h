#pragma once
// DebuggerWindow: the debugger over a real window, for programs that offer --window. Opening it
// opens the GUI window, attaches it to Engine::Gui and puts a DebugManager on its own scene
// object (which survives scene changes); closing (or destroying) it detaches and closes the
// window. The program owns the DebuggerWindow and runs the frame loop as usual; closing the
// window quits the application. Main thread only.
#include <memory>
#include <string>

#include <corvane/debugger/DebugManager.h>
#include <corvane/platform/Gui/Window/WindowGui.h>

namespace Corvane {

class DebuggerWindow {
public:
    /// Null (and `error` set) when no window can be opened (no display, no OpenGL).
    static std::unique_ptr<DebuggerWindow> Open(const Engine::WindowGui::Settings& settings,
                                                std::string* error = nullptr);
    ~DebuggerWindow();
    DebuggerWindow(const DebuggerWindow&) = delete;
    DebuggerWindow& operator=(const DebuggerWindow&) = delete;

    [[nodiscard]] Engine::WindowGui& window() { return *gui; }
    /// The debugger, or null once its object was destroyed (when the application quit).
    [[nodiscard]] DebugManager* debugger() const { return manager.get(); }

private:
    DebuggerWindow() = default;
    std::unique_ptr<Engine::WindowGui> gui;
    Engine::Handle<DebugManager> manager;
};

}  // namespace Corvane
