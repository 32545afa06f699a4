/*
 * Holds one process-wide state (the attached back end, two tints and a scale) and forwards widget
 * and shape calls to that back end. Attach stores the pointer and puts a pass at the end of the
 * frame, in which RunPass runs the registered drawers between BeginPass and EndPass. Widget calls
 * look the back end up afresh, and the shape helpers go through Draw.
 */
#include <corvane/platform/Gui/Gui.h>

#include <corvane/platform/FrameLoop.h>

namespace Engine {
namespace {

// White and 1 are the neutral values for multiplying; RunPass puts the same ones back after each
// pass, so change both places together.
struct GuiState {
    GuiBackend* backend = nullptr;
    Color color{1, 1, 1, 1};
    Color content{1, 1, 1, 1};
    float scale = 1.0f;
};

// Built on first use, so a call from another file's static initialiser finds it ready.
GuiState& State() {
    static GuiState state;
    return state;
}

// The frame-loop system's identity; the pass itself looks up the back end each time.
const Delegate<>& PassSystem() {
    // One shared delegate, so that Detach removes exactly the callback Attach added.
    static const Delegate<> system(&State(), [] { Gui::RunPass(); });
    return system;
}

}  // namespace

// Attaching again only swaps the pointer, because AddSystem ignores a callback the phase already
// has.
void Gui::Attach(GuiBackend* backend) {
    State().backend = backend;
    FrameLoop::AddSystem(LoopPhase::FrameEnd, "GuiPass", PassSystem());
}

// Clears whichever back end is attached at that moment; registered drawers stay in their list for
// a later Attach.
void Gui::Detach() {
    State().backend = nullptr;
    FrameLoop::RemoveSystem(LoopPhase::FrameEnd, PassSystem());
}

GuiBackend* Gui::backend() { return State().backend; }

CallbackList<>& Gui::drawers() {
    static CallbackList<> list;
    return list;
}

void Gui::RunPass() {
    // Read once, so BeginPass and EndPass reach the same back end even if a drawer attaches or
    // detaches one. It must therefore live until the pass returns.
    auto* backend = State().backend;
    if (!backend) return;
    backend->BeginPass();
    drawers().Invoke();
    // A drawer that threw or forgot to restore must not tint the next pass.
    State().color = State().content = Color{1, 1, 1, 1};
    // Reset before EndPass, so a back end has to read a drawer's tint and scale during the widget
    // call itself.
    State().scale = 1.0f;
    backend->EndPass();
}

void Gui::SetColor(const Color& color) { State().color = color; }
const Color& Gui::color() { return State().color; }
void Gui::SetContentColor(const Color& color) { State().content = color; }
const Color& Gui::contentColor() { return State().content; }
// Zero, negative and NaN scales all fail the comparison and become 1.
void Gui::SetScale(float scale) { State().scale = scale > 0.0f ? scale : 1.0f; }
float Gui::scale() { return State().scale; }

Color Gui::textColor() {
    // For example, (1, 0.5, 0.5, 1) with content (0.5, 1, 0.5, 0.8) gives (0.5, 0.5, 0.25, 0.8).
    const auto& a = State().color;
    const auto& b = State().content;
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

Rect Gui::Window(int id, const Rect& rect, std::string_view title, const std::function<void()>& contents) {
    if (auto* b = backend()) return b->Window(id, rect, title, contents);
    // Without a back end the contents callback does not run, so its side effects don't happen
    // either.
    return rect;
}
void Gui::DragWindow(const Rect& strip) {
    if (auto* b = backend()) b->DragWindow(strip);
}
void Gui::BeginArea(const Rect& rect, bool boxed) {
    // Begin and End calls are forwarded uncounted; the drawer has to pair them.
    if (auto* b = backend()) b->BeginArea(rect, boxed);
}
void Gui::EndArea() {
    if (auto* b = backend()) b->EndArea();
}
void Gui::BeginHorizontal(bool boxed, const GuiOptions& options) {
    if (auto* b = backend()) b->BeginHorizontal(boxed, options);
}
void Gui::EndHorizontal() {
    if (auto* b = backend()) b->EndHorizontal();
}
void Gui::BeginVertical(bool boxed, const GuiOptions& options) {
    if (auto* b = backend()) b->BeginVertical(boxed, options);
}
void Gui::EndVertical() {
    if (auto* b = backend()) b->EndVertical();
}
Vector2 Gui::BeginScrollView(const Vector2& scroll, bool boxed, const GuiOptions& options) {
    if (auto* b = backend()) return b->BeginScrollView(scroll, boxed, options);
    return scroll;
}
void Gui::EndScrollView() {
    if (auto* b = backend()) b->EndScrollView();
}
void Gui::Draw(const GuiShape& shape) {
    if (auto* b = backend()) b->Draw(shape);
}
void Gui::DrawLine(Vector2 from, Vector2 to, const Color& color, float thickness) {
    // The helpers fill GuiShape by position, so a reordered or inserted field there affects each
    // of them.
    Draw({GuiShape::Kind::Line, from, to, {}, color, false, thickness, {}});
}
void Gui::DrawCircle(Vector2 center, float radius, const Color& color, bool filled, float thickness) {
    // The radius travels in b: radius 5 at (10, 20) gives a = (10, 20), b = (5, 5).
    Draw({GuiShape::Kind::Circle, center, {radius, radius}, {}, color, filled, thickness, {}});
}
void Gui::DrawRect(const Rect& rect, const Color& color, bool filled, float thickness) {
    // Size becomes the opposite corner: x 10, y 20, width 30, height 40 gives b = (40, 60).
    Draw({GuiShape::Kind::Rect,
          {rect.x, rect.y},
          {rect.x + rect.width, rect.y + rect.height},
          {},
          color,
          filled,
          thickness,
          {}});
}
void Gui::DrawTriangle(Vector2 a, Vector2 b, Vector2 c, const Color& color, bool filled) {
    Draw({GuiShape::Kind::Triangle, a, b, c, color, filled, 1.0f, {}});
}
void Gui::DrawText(Vector2 at, std::string_view text, const Color& color) {
    Draw({GuiShape::Kind::Text, at, {}, {}, color, true, 1.0f, std::string(text)});
}

void Gui::Label(std::string_view text, const GuiOptions& options, GuiStyle style) {
    if (auto* b = backend()) b->Label(text, options, style);
}
bool Gui::Button(std::string_view text, const GuiOptions& options) {
    auto* b = backend();
    return b && b->Button(text, options);
}
bool Gui::RepeatButton(std::string_view text, const GuiOptions& options) {
    auto* b = backend();
    return b && b->RepeatButton(text, options);
}
bool Gui::Toggle(bool value, std::string_view text, const GuiOptions& options, GuiStyle style) {
    if (auto* b = backend()) return b->Toggle(value, text, options, style);
    return value;
}
std::string Gui::TextField(std::string_view text, const GuiOptions& options) {
    if (auto* b = backend()) return b->TextField(text, options, false);
    return std::string(text);
}
std::string Gui::TextArea(std::string_view text, const GuiOptions& options) {
    if (auto* b = backend()) return b->TextField(text, options, true);
    return std::string(text);
}
float Gui::HorizontalSlider(float value, float min, float max, const GuiOptions& options) {
    if (auto* b = backend()) return b->HorizontalSlider(value, min, max, options);
    // Not clamped here: 12 in a range of 0 to 10 comes back as 12.
    return value;
}

Vector2Int Gui::screenSize() {
    if (auto* b = backend()) return b->screenSize();
    return {1920, 1080};
}

}  // namespace Engine
