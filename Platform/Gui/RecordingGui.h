#pragma once
// RecordingGui: the GUI back end for tests. Each pass records what was drawn (widget kind, text,
// rectangle or fixed size, colours, value) in drawing order; the user's input is injected between
// passes and acts on the widget at the same position in the next pass (an immediate-mode GUI
// draws the same widgets in the same order while nothing changes). So a test draws a pass, looks
// up a widget in it (by text), injects a tap, a typed text, a slider value, a hold or a window
// drag, and runs the next pass. Owned by the test; attach it with Gui::Attach.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <corvane/platform/Gui/GuiBackend.h>

namespace Engine {

enum class GuiWidget {
    Window,
    Area,
    Horizontal,
    Vertical,
    ScrollView,
    Label,
    Button,
    RepeatButton,
    Toggle,
    TextField,
    TextArea,
    Slider,
};

struct GuiRecord {
    GuiWidget kind = GuiWidget::Label;
    /// Position in the pass, counting every record (groups included).
    int ordinal = 0;
    /// Nesting depth (windows, areas, groups and scroll views open around it).
    int depth = 0;
    /// Label, title or field text; a slider's value as text.
    std::string text;
    /// Given rectangle (windows, areas; window coordinates), else zero.
    Rect rect;
    GuiOptions options;
    GuiStyle style = GuiStyle::Plain;
    bool boxed = false;
    /// Colour and content colour in effect when drawn.
    Color color;
    Color contentColor;
    /// A toggle's value as drawn (before input).
    bool on = false;
    float value = 0, min = 0, max = 0;
    float scale = 1.0f;
};

class RecordingGui final : public GuiBackend {
public:
    explicit RecordingGui(Vector2Int screen = {1920, 1080}) : screen(screen) {}

    /// Records of the last complete pass.
    [[nodiscard]] const std::vector<GuiRecord>& lastPass() const { return last; }
    [[nodiscard]] int passCount() const { return passes; }
    /// The first record of the last pass with this text (and kind, when given); null when none.
    [[nodiscard]] const GuiRecord* Find(std::string_view text, std::optional<GuiWidget> kind = {}) const;
    /// The first record whose text begins with `prefix`.
    [[nodiscard]] const GuiRecord* FindPrefix(std::string_view prefix, std::optional<GuiWidget> kind = {}) const;
    /// The first record of `kind` after the record `after` (by ordinal); null when none.
    [[nodiscard]] const GuiRecord* Next(const GuiRecord* after, GuiWidget kind) const;
    /// Every text of the last pass, in order (for readable failure messages).
    [[nodiscard]] std::string Dump() const;

    /// Input for the next pass, aimed at a record of the last pass. Tap: a button returns true, a
    /// toggle flips. Type: a text field returns `text`. Slide: a slider returns `value`. Hold: a
    /// repeat button returns true for `passes` passes. False when the record is missing.
    bool Tap(const GuiRecord* record);
    /// Taps the first button or toggle with this text.
    bool Tap(std::string_view text);
    bool Type(const GuiRecord* record, std::string text);
    bool Slide(const GuiRecord* record, float value);
    bool Hold(const GuiRecord* record, int passes);
    /// Drags window `id` by `delta` in the next pass, if it has a drag strip.
    void DragWindowBy(int id, Vector2 delta) { drags[id] = delta; }

    /// What RequestCapture delivers (there is no frame buffer here): a test sets the pixels of
    /// the next capture, or leaves it unset and the capture fails with a clear error.
    void SetCaptureImage(int width, int height, std::vector<std::uint8_t> rgba);
    void SetScreenSize(Vector2Int size) { screen = size; }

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
    void Draw(const GuiShape& shape) override { currentShapes.push_back(shape); }
    /// Shapes of the last complete pass.
    [[nodiscard]] const std::vector<GuiShape>& lastShapes() const { return shapes; }
    [[nodiscard]] Vector2Int screenSize() const override { return screen; }
    [[nodiscard]] GraphicsDevice graphicsDevice() const override;
    std::shared_ptr<ScreenPixels> RequestCapture() override;

private:
    struct Input {
        GuiWidget kind = GuiWidget::Button;
        bool tap = false;
        std::optional<std::string> text;
        std::optional<float> value;
        int holdPasses = 0;
    };

    GuiRecord& Record(GuiWidget kind, std::string_view text, const GuiOptions& options = {});
    /// The input aimed at the current record, when its kind matches.
    Input* InputFor(const GuiRecord& record);
    bool Aim(const GuiRecord* record, Input input);

    Vector2Int screen;
    std::vector<GuiRecord> current;
    std::vector<GuiRecord> last;
    std::vector<GuiShape> currentShapes;
    std::vector<GuiShape> shapes;
    std::map<int, Input> pending;  // by ordinal, for the next pass
    std::map<int, Input> active;   // by ordinal, for this pass
    std::map<int, Vector2> drags;
    int depth = 0;
    int passes = 0;
    int windowDragged = -1;
    bool draggable = false;
    std::optional<ScreenPixels> captureImage;
};

}  // namespace Engine
