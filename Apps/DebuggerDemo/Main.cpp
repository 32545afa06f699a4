// corvane-debugger-demo: the in-game debugger over a small scene with some log traffic, in a real
// window (also under Xvfb). Tap the FPS button to open the full window. With --capture it opens
// the given tab, draws a few frames, writes what the window shows to a PNG file and exits.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "Apps/CommandLine.h"
#include <corvane/debugger/Window/DebuggerWindow.h>
#include "DemoScene.h"
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Gui/Png.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/Yield.h>

namespace {

// Runs as a coroutine while the frame loop turns. main drops the returned task, so the outcome
// travels through *result, which is changed only on success. Window and result point at main's
// objects and must outlive the loop; the path is taken by value, so the coroutine owns its copy.
Engine::Task<void> Capture(Engine::WindowGui* window, std::string path, int* result) {
    // Let some log traffic come in and the frame-rate meter take its first sample.
    co_await Engine::WaitRealSeconds{2.5f};
    // The picture is filled in by a later frame, hence the wait on its done flag. The lambda holds
    // its own copy of the pointer.
    auto pixels = window->RequestCapture();
    // A named awaiter: GCC 12 destroys a temporary one holding a lambda twice.
    Engine::WaitUntil captured{[pixels] { return pixels->done; }};
    co_await captured;
    std::string error;
    // A failed capture skips encoding and its own error is used; otherwise the text comes from the
    // encoder or the file write, whichever failed.
    auto png = pixels->ok ? Engine::Png::Encode({pixels->width, pixels->height, pixels->rgba}, &error) : std::nullopt;
    if (!pixels->ok) error = pixels->error;
    if (png && Engine::File::WriteAtomic(path, *png, 0644, &error)) {
        std::printf("captured %dx%d to %s\n", pixels->width, pixels->height, path.c_str());
        *result = 0;
    } else {
        std::fprintf(stderr, "capture failed: %s\n", error.c_str());
    }
    // Reached on success and failure alike, so a failed capture also ends the program instead of
    // leaving the window open.
    Engine::Application::Quit();
}

/// Selects an object (and one of its components) in the Scene tab as a user's taps would; the
/// error names what the scene does not have.
std::string Select(Corvane::DebugManager& debugger, const std::string& what) {
    // "Crate/BoxCollider" splits at the first slash into object and component. Without a slash the
    // position is npos, and the substring is the whole text.
    const auto slash = what.find('/');
    const std::string objectName = what.substr(0, slash);
    // This replaces the tab chosen with --tab, since main calls Select after showing that one.
    debugger.ShowTab(Corvane::DebugHelper::Scene);
    bool found = false;
    // Entries can be null and are skipped. With equal names the first one wins, and the tap takes
    // the list index, not the object.
    for (std::size_t i = 0; i < debugger.transformList.size(); ++i)
        if (auto* t = debugger.transformList[i].get(); t && t->sceneObject()->name() == objectName) {
            debugger.TapTransform(static_cast<int>(i));
            found = true;
            break;
        }
    if (!found) {
        std::string names;
        for (const auto& t : debugger.transformList)
            if (t) names += (names.empty() ? "" : ", ") + t->sceneObject()->name();
        return "--select: the demo scene has no object \"" + objectName + "\" (it has " + names + ")";
    }
    // An empty string means success, so an object without a component is done here.
    if (slash == std::string::npos) return {};
    const std::string componentName = what.substr(slash + 1);
    // Read only after the tap above, because the list belongs to the selected object.
    for (std::size_t i = 0; i < debugger.componentList.size(); ++i) {
        Engine::Component* c = debugger.componentList[i].get();
        // typeid on the dereferenced pointer gives the component's actual class, not the base; a
        // class unknown to reflection yields null and cannot be selected.
        const Engine::Type* type = c ? Engine::Reflection::FindType(std::type_index(typeid(*c))) : nullptr;
        if (type && type->Name() == componentName) {
            debugger.TapComponent(static_cast<int>(i));
            return {};
        }
    }
    return "--select: the object \"" + objectName + "\" has no component " + componentName;
}

}  // namespace

// Order matters: the window supplies the debugger, and the scene must exist before Select searches
// it. Exit codes are 2 for bad arguments, no window or an unknown selection, 1 for a capture that
// did not complete, and 0 otherwise.
int main(int argc, char** argv) {
    CLI::App app{"The Corvane debugger over a small demo scene"};
    double seconds = 0.0;
    int width = 1280, height = 720;
    std::string capture, tab = "Console", select;
    bool maximize = false;
    app.add_option("--seconds", seconds, "Quit after this many seconds (0: when the window is closed)")
        ->check(Corvane::Apps::CommandLine::AtLeast(0, "a number of seconds"));
    app.add_option("--width", width, "Window width in pixels")
        ->check(Corvane::Apps::CommandLine::Between(320, 7680, "a width in pixels"));
    app.add_option("--height", height, "Window height in pixels")
        ->check(Corvane::Apps::CommandLine::Between(240, 4320, "a height in pixels"));
    app.add_flag("--maximize", maximize, "Start with the full debugger window open");
    bool small = false;
    app.add_flag("--small", small, "With --capture: keep the debugger small (the scene view shows)");
    std::string tabs;
    // The help text, the check and the later lookup all draw on the enum's entries, so a new tab
    // needs no change here.
    for (const auto& entry : Engine::GetEnumInfo<Corvane::DebugHelper>().Entries())
        tabs += (tabs.empty() ? "" : ", ") + entry.name;
    app.add_option("--tab", tab, "Tab to show: " + tabs)
        ->check(CLI::Validator(
            [tabs](std::string& text) -> std::string {
                for (const auto& entry : Engine::GetEnumInfo<Corvane::DebugHelper>().Entries())
                    if (entry.name == text) return {};
                return "expected one of " + tabs + ", got \"" + text + "\"";
            },
            "a tab"));
    app.add_option("--select", select, "In the Scene tab, select this object (OBJECT or OBJECT/ComponentType)");
    app.add_option("--capture", capture, "Write the window to this PNG file after a few frames and exit");
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);

    Engine::Application::SetProductName("DebuggerDemo");
    Engine::WindowGui::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.title = "Corvane debugger demo";
    std::string error;
    auto window = Corvane::DebuggerWindow::Open(settings, &error);
    if (!window) {
        std::fprintf(stderr, "corvane-debugger-demo: cannot open a window: %s\n", error.c_str());
        return 2;
    }
    DebuggerDemo::BuildScene();
    auto* debugger = window->debugger();
    debugger->windowRect = {10.0f, 10.0f, 0.0f, 0.0f};
    bool known = false;
    for (const auto& entry : Engine::GetEnumInfo<Corvane::DebugHelper>().Entries())
        if (entry.name == tab) {
            debugger->ShowTab(entry.value);
            known = true;
        }
    if (!known) return 2;  // the option's check lets only known tabs through
    // --capture alone opens the full window and --small cancels that, but --maximize wins over
    // --small.
    debugger->isMaximized = maximize || (!capture.empty() && !small);
    if (!select.empty()) {
        if (const std::string problem = Select(*debugger, select); !problem.empty()) {
            std::fprintf(stderr, "corvane-debugger-demo: %s\n", problem.c_str());
            return 2;
        }
    }

    int result = 0;
    if (!capture.empty()) {
        // Failure is assumed until the file is written. If the loop ends first, for example with
        // --seconds 2 against the 2.5 s wait, the program exits with 1.
        result = 1;
        (void)Capture(&window->window(), capture, &result);
    }
    Engine::FrameLoop::Run(seconds);
    // Released only after the loop, since the capture coroutine uses the window while frames run.
    window.reset();
    return result;
}
