#pragma once
// WindowGui: the GUI back end in a real window: Dear ImGui in a GLFW window with an OpenGL
// context (works under Xvfb too). Each GUI pass is one drawn frame: events are polled, the
// drawers run, the frame is rendered, pending screen captures read the back buffer, and the
// buffers are swapped. Closing the window asks the application to quit. Chinese texts render
// with a CJK font from the system's font packages. One window per process; the program that
// opens it owns it and detaches it from Gui before destroying it. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <corvane/platform/Gui/GuiBackend.h>

struct GLFWwindow;

namespace Engine {

class WindowGui final : public GuiBackend {
public:
    struct Settings {
        int width = 1280;
        int height = 720;
        std::string title = "Corvane";
        /// The first of these that exists is the text font (TrueType, collections allowed).
        std::vector<std::string> fontPaths{
            "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
            "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
        };
        /// Text size in GUI units.
        float fontSize = 15.0f;
        /// Background of the game view.
        Color clearColor{0.11f, 0.13f, 0.17f, 1.0f};
        bool vsync = true;
    };

    /// Opens the window; null (with `error` set) when there is no display, no OpenGL context, or a
    /// window is already open.
    static std::unique_ptr<WindowGui> Open(const Settings& settings, std::string* error = nullptr);
    ~WindowGui() override;
    WindowGui(const WindowGui&) = delete;
    WindowGui& operator=(const WindowGui&) = delete;

    [[nodiscard]] bool closeRequested() const;
    /// Drives the pointer from the program instead of the mouse (a test under Xvfb has no input
    /// device): from the next pass on, the pointer is at `pixels` with its button down or up.
    void InjectPointer(Vector2 pixels, bool down);
    /// Back to the real mouse.
    void ReleasePointer() { pointer.reset(); }

    /// The font that was loaded ("" when none was found and the built-in Latin font is used).
    [[nodiscard]] const std::string& fontPath() const { return loadedFont; }
    /// Whether the font atlas holds the character (a Unicode code point).
    [[nodiscard]] bool hasGlyph(unsigned int c) const;

    void BeginPass() override;
    void EndPass() override;
    Rect Window(int id, const Rect& rect, std::string_view title, const std::function<void()>& contents) override;
    void DragWindow(const Rect& strip) override;
    void BeginArea(const Rect& rect, bool boxed) override;
    void EndArea() override;
    void BeginHorizontal(bool boxed, const GuiOptions& options) override;
    void EndHorizontal() override;
    void BeginVertical(bool boxed, const GuiOptions& options) override;
    void EndVertical() override;
    Vector2 BeginScrollView(const Vector2& scroll, bool boxed, const GuiOptions& options) override;
    void EndScrollView() override;
    void Label(std::string_view text, const GuiOptions& options, GuiStyle style) override;
    bool Button(std::string_view text, const GuiOptions& options) override;
    bool RepeatButton(std::string_view text, const GuiOptions& options) override;
    bool Toggle(bool value, std::string_view text, const GuiOptions& options, GuiStyle style) override;
    std::string TextField(std::string_view text, const GuiOptions& options, bool multiline) override;
    float HorizontalSlider(float value, float min, float max, const GuiOptions& options) override;
    void Draw(const GuiShape& shape) override;
    [[nodiscard]] Vector2Int screenSize() const override;
    [[nodiscard]] GraphicsDevice graphicsDevice() const override { return device; }
    [[nodiscard]] float dpi() const override;
    [[nodiscard]] DisplayMode displayMode() const override;
    std::shared_ptr<ScreenPixels> RequestCapture() override;

private:
    struct Group;
    WindowGui() = default;
    bool Init(const Settings& settings, std::string* error);
    /// Before a widget: same line inside a horizontal group, and a fresh id.
    void Place();
    void PushColors(bool framed);
    void PopColors();
    float Px(float units) const;
    /// Loads the text font with the common Chinese glyphs and every extra one asked for so far.
    void LoadFont();
    /// Notes the characters of a text that the font atlas lacks; the next pass adds them.
    void NeedGlyphs(std::string_view text);

    GLFWwindow* window = nullptr;
    Settings settings;
    GraphicsDevice device;
    std::string loadedFont;
    float fontScale = 1.0f;
    /// Characters already checked against the atlas (one bit each), those added beyond the
    /// common set, and whether some are waiting for the next pass.
    std::vector<bool> checkedGlyphs = std::vector<bool>(0x10000, false);
    std::vector<unsigned short> extraGlyphs;
    std::vector<unsigned short> glyphRanges;
    bool glyphsWaiting = false;
    bool inPass = false;
    int widgetId = 0;
    int pushedColors = 0;
    std::vector<std::unique_ptr<Group>> groups;
    std::vector<int> draggableWindows;
    /// Per window id, the rectangle handed back in the last pass.
    std::map<int, Rect> shownRects;
    bool windowDragged = false;
    std::vector<std::shared_ptr<ScreenPixels>> captures;
    struct Pointer {
        Vector2 position;
        bool down;
    };
    std::optional<Pointer> pointer;
};

}  // namespace Engine
