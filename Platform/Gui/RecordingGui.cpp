/*
 * Runs a GUI without a screen: BeginPass turns the queued inputs into this pass's inputs, each
 * widget call appends a record and looks for an input stored under its own position, and EndPass
 * publishes the records as the last pass. Lookups and injections work on `last` while widgets
 * write to `current`. Begin and end calls must pair up, since they move one depth counter that
 * later records copy. A record pointer from a lookup holds only until the next EndPass replaces
 * the list.
 */
#include <corvane/platform/Gui/RecordingGui.h>

#include <algorithm>

#include <corvane/platform/Gui/Gui.h>

namespace Engine {

const GuiRecord* RecordingGui::Find(std::string_view text, std::optional<GuiWidget> kind) const {
    for (const auto& r : last)
        if (r.text == text && (!kind || r.kind == *kind)) return &r;
    return nullptr;
}

const GuiRecord* RecordingGui::FindPrefix(std::string_view prefix, std::optional<GuiWidget> kind) const {
    for (const auto& r : last)
        if (r.text.starts_with(prefix) && (!kind || r.kind == *kind)) return &r;
    return nullptr;
}

// The ordinal doubles as the index in `last`, because Record takes it from the list size before
// appending. `after` must therefore come from the last pass; an older record would point at an
// unrelated position.
const GuiRecord* RecordingGui::Next(const GuiRecord* after, GuiWidget kind) const {
    if (!after) return nullptr;
    for (std::size_t i = static_cast<std::size_t>(after->ordinal) + 1; i < last.size(); ++i)
        if (last[i].kind == kind) return &last[i];
    return nullptr;
}

std::string RecordingGui::Dump() const {
    std::string out;
    for (const auto& r : last) {
        out.append(static_cast<std::size_t>(r.depth) * 2, ' ');
        out += "[" + std::to_string(static_cast<int>(r.kind)) + "] " + r.text + "\n";
    }
    return out;
}

// Keeps one input per position, so a second one aimed at the same record before the next pass
// replaces the first.
bool RecordingGui::Aim(const GuiRecord* record, Input input) {
    if (!record) return false;
    pending[record->ordinal] = std::move(input);
    return true;
}

bool RecordingGui::Tap(const GuiRecord* record) {
    if (!record) return false;
    Input input;
    input.kind = record->kind;
    input.tap = true;
    return Aim(record, std::move(input));
}

bool RecordingGui::Tap(std::string_view text) {
    for (const auto& r : last)
        if (r.text == text &&
            (r.kind == GuiWidget::Button || r.kind == GuiWidget::RepeatButton || r.kind == GuiWidget::Toggle))
            return Tap(&r);
    return false;
}

bool RecordingGui::Type(const GuiRecord* record, std::string text) {
    if (!record) return false;
    Input input;
    input.kind = record->kind;
    input.text = std::move(text);
    return Aim(record, std::move(input));
}

bool RecordingGui::Slide(const GuiRecord* record, float value) {
    if (!record) return false;
    Input input;
    input.kind = record->kind;
    input.value = value;
    return Aim(record, std::move(input));
}

// A count of 3 makes the button report true in the next 3 passes: EndPass queues the input again
// with 2, then with 1, and then lets it go.
bool RecordingGui::Hold(const GuiRecord* record, int holdPasses) {
    if (!record) return false;
    Input input;
    input.kind = record->kind;
    input.holdPasses = holdPasses;
    return Aim(record, std::move(input));
}

void RecordingGui::SetCaptureImage(int width, int height, std::vector<std::uint8_t> rgba) {
    ScreenPixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba = std::move(rgba);
    captureImage = std::move(pixels);
}

void RecordingGui::BeginPass() {
    current.clear();
    currentShapes.clear();
    depth = 0;
    active = std::move(pending);
    pending.clear();
}

void RecordingGui::EndPass() {
    shapes = std::move(currentShapes);
    currentShapes.clear();
    // A hold lasts over several passes at the same place.
    for (auto& [ordinal, input] : active)
        if (input.holdPasses > 1) {
            input.holdPasses -= 1;
            pending[ordinal] = input;
        }
    active.clear();
    drags.clear();
    last = std::move(current);
    current.clear();
    ++passes;
}

// The reference points into `current` and holds only until the next record is appended, so callers
// finish with it before anything else is drawn.
GuiRecord& RecordingGui::Record(GuiWidget kind, std::string_view text, const GuiOptions& options) {
    GuiRecord record;
    record.kind = kind;
    record.ordinal = static_cast<int>(current.size());
    record.depth = depth;
    record.text = std::string(text);
    record.options = options;
    record.color = Gui::color();
    record.contentColor = Gui::contentColor();
    record.scale = Gui::scale();
    current.push_back(std::move(record));
    return current.back();
}

// The kind check keeps an input from reaching a different widget when the drawing has shifted: a
// tap aimed at a button in position 4 does nothing if a label is there now.
RecordingGui::Input* RecordingGui::InputFor(const GuiRecord& record) {
    auto it = active.find(record.ordinal);
    if (it == active.end() || it->second.kind != record.kind) return nullptr;
    return &it->second;
}

Rect RecordingGui::Window(int id, const Rect& rect, std::string_view title, const std::function<void()>& contents) {
    Record(GuiWidget::Window, title).rect = rect;
    ++depth;
    const bool wasDraggable = draggable;
    // DragWindow sets this flag from inside `contents`, so it starts false for each window and the
    // outer window's value is put back afterwards.
    draggable = false;
    if (contents) contents();
    Rect result = rect;
    if (draggable) {
        // Only the returned rectangle moves; the record keeps the given one. With x = 100 and a
        // drag of 20 the caller gets 120, and has to pass that in the next pass for the window to
        // stay there.
        if (auto it = drags.find(id); it != drags.end()) {
            result.x += it->second.x;
            result.y += it->second.y;
        }
    }
    draggable = wasDraggable;
    --depth;
    return result;
}

void RecordingGui::DragWindow(const Rect&) { draggable = true; }

void RecordingGui::BeginArea(const Rect& rect, bool boxed) {
    auto& r = Record(GuiWidget::Area, "");
    r.rect = rect;
    r.boxed = boxed;
    ++depth;
}
void RecordingGui::EndArea() { --depth; }

void RecordingGui::BeginHorizontal(bool boxed, const GuiOptions& options) {
    Record(GuiWidget::Horizontal, "", options).boxed = boxed;
    ++depth;
}
void RecordingGui::EndHorizontal() { --depth; }

void RecordingGui::BeginVertical(bool boxed, const GuiOptions& options) {
    Record(GuiWidget::Vertical, "", options).boxed = boxed;
    ++depth;
}
void RecordingGui::EndVertical() { --depth; }

Vector2 RecordingGui::BeginScrollView(const Vector2& scroll, bool boxed, const GuiOptions& options) {
    Record(GuiWidget::ScrollView, "", options).boxed = boxed;
    ++depth;
    return scroll;
}
void RecordingGui::EndScrollView() { --depth; }

void RecordingGui::Label(std::string_view text, const GuiOptions& options, GuiStyle style) {
    Record(GuiWidget::Label, text, options).style = style;
}

bool RecordingGui::Button(std::string_view text, const GuiOptions& options) {
    auto& r = Record(GuiWidget::Button, text, options);
    auto* input = InputFor(r);
    return input && input->tap;
}

bool RecordingGui::RepeatButton(std::string_view text, const GuiOptions& options) {
    auto& r = Record(GuiWidget::RepeatButton, text, options);
    auto* input = InputFor(r);
    return input && (input->tap || input->holdPasses > 0);
}

bool RecordingGui::Toggle(bool value, std::string_view text, const GuiOptions& options, GuiStyle style) {
    auto& r = Record(GuiWidget::Toggle, text, options);
    r.style = style;
    r.on = value;
    auto* input = InputFor(r);
    return input && input->tap ? !value : value;
}

std::string RecordingGui::TextField(std::string_view text, const GuiOptions& options, bool multiline) {
    auto& r = Record(multiline ? GuiWidget::TextArea : GuiWidget::TextField, text, options);
    auto* input = InputFor(r);
    // The optional tells typing an empty text, which clears the field, from no input at all.
    return input && input->text ? *input->text : std::string(text);
}

float RecordingGui::HorizontalSlider(float value, float min, float max, const GuiOptions& options) {
    // The text has the form std::to_string gives, so a slider at 0.5 is found as "0.500000".
    auto& r = Record(GuiWidget::Slider, std::to_string(value), options);
    r.value = value;
    r.min = min;
    r.max = max;
    auto* input = InputFor(r);
    if (!input || !input->value) return value;
    // std::clamp needs the lower bound first, and a slider may run backwards: with min 10 and max
    // 0 an injected 15 comes back as 10.
    return std::clamp(*input->value, std::min(min, max), std::max(min, max));
}

GraphicsDevice RecordingGui::graphicsDevice() const {
    GraphicsDevice device;
    device.name = "Recording";
    return device;
}

std::shared_ptr<ScreenPixels> RecordingGui::RequestCapture() {
    auto result = std::make_shared<ScreenPixels>();
    if (captureImage) {
        *result = *captureImage;
        // Set after the copy, which would overwrite it. The image stays stored, so later requests
        // receive it too.
        result->ok = true;
    } else {
        result->error = "the recording GUI has no frame buffer";
    }
    result->done = true;
    return result;
}

}  // namespace Engine
