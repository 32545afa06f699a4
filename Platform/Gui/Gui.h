#pragma once
// Gui: the immediate-mode GUI front end. Drawers (behaviours with a GUI pass) register a callback;
// once per frame, at the end of the frame loop, Gui::RunPass lets the attached back end begin a
// pass, runs every drawer (which calls the widget functions below) and ends the pass. Without a
// back end the widget functions draw nothing and return their input. The colour, content colour
// and scale are process-wide GUI state as drawers set them; a drawer restores what it changed.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include <corvane/platform/CallbackList.h>
#include <corvane/platform/Gui/GuiBackend.h>

namespace Engine {

class Gui {
public:
    /// Makes `backend` the one drawn through and adds the GUI pass to the frame loop's end (after
    /// the late steps). The caller keeps ownership and calls Detach before destroying it.
    static void Attach(GuiBackend* backend);
    static void Detach();
    [[nodiscard]] static GuiBackend* backend();

    /// The GUI-pass callbacks (a behaviour adds its own OnGUI and removes it when destroyed).
    static CallbackList<>& drawers();
    /// One GUI pass through the attached back end (nothing without one).
    static void RunPass();

    /// Tint of every widget drawn from now on (GUI.color-like), and of their text only.
    static void SetColor(const Color& color);
    [[nodiscard]] static const Color& color();
    static void SetContentColor(const Color& color);
    [[nodiscard]] static const Color& contentColor();
    /// GUI units to pixels; 1 by default.
    static void SetScale(float scale);
    [[nodiscard]] static float scale();
    /// Colour of the next widget: colour × content colour, channel by channel.
    [[nodiscard]] static Color textColor();

    static Rect Window(int id, const Rect& rect, std::string_view title, const std::function<void()>& contents);
    static void DragWindow(const Rect& strip);
    static void BeginArea(const Rect& rect, bool boxed = false);
    static void EndArea();
    static void BeginHorizontal(bool boxed = false, const GuiOptions& options = {});
    static void EndHorizontal();
    static void BeginVertical(bool boxed = false, const GuiOptions& options = {});
    static void EndVertical();
    static Vector2 BeginScrollView(const Vector2& scroll, bool boxed = false, const GuiOptions& options = {});
    static void EndScrollView();
    static void Label(std::string_view text, const GuiOptions& options = {}, GuiStyle style = GuiStyle::Plain);
    static bool Button(std::string_view text, const GuiOptions& options = {});
    static bool RepeatButton(std::string_view text, const GuiOptions& options = {});
    static bool Toggle(bool value, std::string_view text, const GuiOptions& options = {},
                       GuiStyle style = GuiStyle::Plain);
    static std::string TextField(std::string_view text, const GuiOptions& options = {});
    static std::string TextArea(std::string_view text, const GuiOptions& options = {});
    static float HorizontalSlider(float value, float min, float max, const GuiOptions& options = {});
    /// Shapes inside the current window (window coordinates, GUI units).
    static void Draw(const GuiShape& shape);
    static void DrawLine(Vector2 from, Vector2 to, const Color& color, float thickness = 1.0f);
    static void DrawCircle(Vector2 center, float radius, const Color& color, bool filled = true,
                           float thickness = 1.0f);
    static void DrawRect(const Rect& rect, const Color& color, bool filled = true, float thickness = 1.0f);
    static void DrawTriangle(Vector2 a, Vector2 b, Vector2 c, const Color& color, bool filled = true);
    static void DrawText(Vector2 at, std::string_view text, const Color& color);

    /// Screen size in pixels (1920 × 1080 without a back end).
    [[nodiscard]] static Vector2Int screenSize();
};

}  // namespace Engine
