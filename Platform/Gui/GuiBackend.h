#pragma once
// GuiBackend: what an immediate-mode GUI back end draws. The debugger (and any other OnGUI
// drawer) calls the static front end Engine::Gui, which forwards to the one back end attached
// there: the recording back end in tests, the ImGui window back end in a real window. The back
// end is owned by whoever created it (a program, a test); Gui only keeps a pointer while it is
// attached. All sizes are GUI units; the back end multiplies them by Gui::scale() for pixels.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/platform/Math/Math.h>
#include <corvane/platform/Math/Rect.h>

namespace Engine {

/// Fixed sizes of a layout element; 0 leaves that side to the layout.
struct GuiOptions {
    float width = 0.0f;
    float height = 0.0f;
};

/// A shape drawn inside the current window, in window coordinates (GUI units), over the window's
/// background and under the widgets that follow it.
struct GuiShape {
    enum class Kind { Line, Circle, Rect, Triangle, Text };
    Kind kind = Kind::Line;
    Vector2 a, b, c;  // line a→b; circle at a with radius b.x; rect from a to b; triangle a b c; text at a
    Color color{1, 1, 1, 1};
    bool filled = true;
    float thickness = 1.0f;  // of lines and outlines
    std::string text;        // Text only
};

/// How a label or a toggle looks: plain, like a button, or as a box.
enum class GuiStyle { Plain, Button, Box };

/// Facts of the graphics device behind the back end (what a window's GL context reports).
struct GraphicsDevice {
    std::string name = "None";
    std::string api = "Null";
    int memoryMB = 0;
    int deviceId = 0;
    std::string vendor = "None";
    int vendorId = 0;
};

/// A display's resolution and refresh rate.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

/// A frame read back from the screen: RGBA rows from the top, or an error.
struct ScreenPixels {
    bool done = false;
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;
};

class GuiBackend {
public:
    virtual ~GuiBackend() = default;

    /// One GUI pass: Gui::RunPass calls BeginPass, every drawer, then EndPass.
    virtual void BeginPass() = 0;
    virtual void EndPass() = 0;

    /// A window at `rect` with `contents` drawn inside; returns the rectangle after this pass
    /// (moved when the user dragged the window's drag strip).
    virtual Rect Window(int id, const Rect& rect, std::string_view title, const std::function<void()>& contents) = 0;
    /// Inside a window's contents: the strip of the window (window coordinates) that drags it.
    virtual void DragWindow(const Rect& strip) = 0;
    /// A fixed area (window coordinates) in which the layout continues; boxed draws a frame.
    virtual void BeginArea(const Rect& rect, bool boxed) = 0;
    virtual void EndArea() = 0;
    virtual void BeginHorizontal(bool boxed, const GuiOptions& options) = 0;
    virtual void EndHorizontal() = 0;
    virtual void BeginVertical(bool boxed, const GuiOptions& options) = 0;
    virtual void EndVertical() = 0;
    /// A scroll view; returns the scroll position to keep.
    virtual Vector2 BeginScrollView(const Vector2& scroll, bool boxed, const GuiOptions& options) = 0;
    virtual void EndScrollView() = 0;

    virtual void Label(std::string_view text, const GuiOptions& options, GuiStyle style) = 0;
    /// True in the pass where the button was released over (a tap).
    virtual bool Button(std::string_view text, const GuiOptions& options) = 0;
    /// True in every pass while the button is held down.
    virtual bool RepeatButton(std::string_view text, const GuiOptions& options) = 0;
    /// The toggle's value after this pass.
    virtual bool Toggle(bool value, std::string_view text, const GuiOptions& options, GuiStyle style) = 0;
    /// The field's text after this pass; `multiline` makes a text area.
    virtual std::string TextField(std::string_view text, const GuiOptions& options, bool multiline) = 0;
    virtual float HorizontalSlider(float value, float min, float max, const GuiOptions& options) = 0;
    /// A back end without shapes leaves them out.
    virtual void Draw(const GuiShape& shape) { (void)shape; }

    /// Screen size in pixels.
    [[nodiscard]] virtual Vector2Int screenSize() const = 0;
    [[nodiscard]] virtual GraphicsDevice graphicsDevice() const { return {}; }
    /// Dots per inch of the screen the GUI is on.
    [[nodiscard]] virtual float dpi() const { return 96.0f; }
    /// The display's current mode (its whole resolution, not the window's).
    [[nodiscard]] virtual DisplayMode displayMode() const {
        const Vector2Int size = screenSize();
        return {size.x, size.y, 60};
    }
    /// Asks for the pixels of the next frame drawn; the result fills in when that frame was drawn.
    virtual std::shared_ptr<ScreenPixels> RequestCapture() = 0;
};

}  // namespace Engine
