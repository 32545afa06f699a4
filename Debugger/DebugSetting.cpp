/*
 * Converts the screen size in pixels to scaled GUI units and turns edited text back into numbers.
 * The layout functions divide by windowScale() and derive their rectangles and widths from the
 * result. Each field editor formats its value, draws it through Gui::TextField and parses the text
 * only if it changed; the parsers write their output only on success, so a failed parse leaves the
 * old value to return.
 */
#include <corvane/debugger/DebugSetting.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Corvane {

using Engine::Gui;

float DebugSetting::windowScale() {
    return static_cast<float>(screenWidth()) / 1920.0f + static_cast<float>(screenHeight()) / 1080.0f;
}
Engine::Vector3 DebugSetting::scale() { return {windowScale(), windowScale(), 1.0f}; }
// On a 1920 × 1080 screen the scale is 2, which leaves 960 × 540 units to lay out in.
float DebugSetting::windowWidth() { return static_cast<float>(screenWidth()) / windowScale(); }
float DebugSetting::windowHeight() { return static_cast<float>(screenHeight()) / windowScale(); }
int DebugSetting::screenWidth() { return Gui::screenSize().x; }
int DebugSetting::screenHeight() { return Gui::screenSize().y; }
Engine::Rect DebugSetting::rect() { return {0.0f, 0.0f, windowWidth(), windowHeight()}; }
// With 960 × 540 units this is 940 × 508, leaving a margin of 10 at the left, right and bottom and
// 22 at the top.
Engine::Rect DebugSetting::windowRect() { return {10.0f, 22.0f, windowWidth() - 20.0f, windowHeight() - 32.0f}; }
Engine::GuiOptions DebugSetting::heightFix() { return {0.0f, 0.4f * windowHeight()}; }
Engine::GuiOptions DebugSetting::box() { return {(windowWidth() - 32.0f) * 0.5f, 0.0f}; }
// For a width of 960 this gives (960 - 46) * 0.25 = 228.5, while box() gives 464.
Engine::GuiOptions DebugSetting::boxFix() { return {(windowWidth() - 46.0f) * 0.25f, 0.0f}; }

const Engine::GuiOptions& DebugSetting::fpsButton() {
    static const Engine::GuiOptions options{80.0f, 30.0f};
    return options;
}

const Engine::GuiOptions& DebugSetting::button() {
    static const Engine::GuiOptions options{boxFix().width, 25.0f};
    return options;
}

std::string DebugSetting::Fixed2(double value) {
    // Any finite float fits: at most 39 digits before the point, plus sign, point and two
    // decimals. Longer text from a huge double is cut at 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

template <class T>
bool ParseWhole(std::string_view text, T& value) {
    text = Trim(text);
    // from_chars accepts a leading minus but neither a plus nor leading blanks, so both are
    // removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    T parsed{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Requiring the parse to end at the last character rejects "1.5x", and "1.5" for an int. A
    // number out of range for T fails through the error code.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

}  // namespace

bool DebugSetting::ParseFloat(std::string_view text, float& value) {
    // A position or a scale of infinity or NaN would poison everything derived from it.
    float parsed;
    // from_chars also accepts "inf" and "nan", hence the extra test.
    if (!ParseWhole(text, parsed) || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}
bool DebugSetting::ParseInt(std::string_view text, int& value) { return ParseWhole(text, value); }

float DebugSetting::FloatField(float value) {
    const std::string shown = Fixed2(value);
    const std::string typed = Gui::TextField(shown);
    // The texts are compared, not the numbers: 1.23456 is shown as "1.23" and, left alone, comes
    // back as 1.23456.
    if (typed == shown) return value;
    float parsed;
    return ParseFloat(typed, parsed) ? parsed : value;
}

int DebugSetting::IntField(int value) {
    const std::string shown = std::to_string(value);
    const std::string typed = Gui::TextField(shown);
    if (typed == shown) return value;
    int parsed;
    return ParseInt(typed, parsed) ? parsed : value;
}

Engine::Vector2 DebugSetting::Vector2Field(float x, float y) {
    const std::string sx = Fixed2(x), sy = Fixed2(y);
    const std::string tx = Gui::TextField(sx), ty = Gui::TextField(sy);
    if (tx == sx && ty == sy) return {x, y};
    Engine::Vector2 parsed;
    // One unreadable component rejects the whole edit, so x and y never mix a new value with a
    // fallback.
    if (!ParseFloat(tx, parsed.x) || !ParseFloat(ty, parsed.y)) return {x, y};
    return parsed;
}

Engine::Vector3 DebugSetting::Vector3Field(float x, float y, float z) {
    const std::string sx = Fixed2(x), sy = Fixed2(y), sz = Fixed2(z);
    const std::string tx = Gui::TextField(sx), ty = Gui::TextField(sy), tz = Gui::TextField(sz);
    if (tx == sx && ty == sy && tz == sz) return {x, y, z};
    Engine::Vector3 parsed;
    if (!ParseFloat(tx, parsed.x) || !ParseFloat(ty, parsed.y) || !ParseFloat(tz, parsed.z)) return {x, y, z};
    return parsed;
}

}  // namespace Corvane
