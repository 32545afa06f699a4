#pragma once
// DebugSetting: the size rules of the debugger's GUI, in GUI units after scaling, computed from
// the current screen size at each use (the two button sizes are built once, at first use), and
// the field editors the inspectors share. An editor draws its text fields for one GUI pass and
// returns the value to store: the incoming value while the shown text is untouched (so a value
// is never rounded to what is displayed), else the parsed text, else (bad text) the incoming
// value. Main thread only.
#include <string>
#include <string_view>

#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Math/Math.h>
#include <corvane/platform/Reflection/Enum.h>

namespace Corvane {

class DebugSetting {
public:
    /// screen width / 1920 + screen height / 1080 (the sum: 2 on a 1920 × 1080 screen).
    [[nodiscard]] static float windowScale();
    [[nodiscard]] static Engine::Vector3 scale();
    [[nodiscard]] static float windowWidth();
    [[nodiscard]] static float windowHeight();
    [[nodiscard]] static int screenWidth();
    [[nodiscard]] static int screenHeight();
    [[nodiscard]] static Engine::Rect rect();
    [[nodiscard]] static Engine::Rect windowRect();
    [[nodiscard]] static Engine::GuiOptions width() { return {80.0f, 0.0f}; }
    [[nodiscard]] static Engine::GuiOptions height() { return {0.0f, 30.0f}; }
    [[nodiscard]] static Engine::GuiOptions heightLow() { return {0.0f, 25.0f}; }
    [[nodiscard]] static Engine::GuiOptions heightLowest() { return {0.0f, 20.0f}; }
    [[nodiscard]] static Engine::GuiOptions heightFix();
    [[nodiscard]] static Engine::GuiOptions box();
    [[nodiscard]] static Engine::GuiOptions boxFix();
    [[nodiscard]] static const Engine::GuiOptions& fpsButton();
    [[nodiscard]] static const Engine::GuiOptions& button();

    static float FloatField(float value);
    static int IntField(int value);
    static Engine::Vector2 Vector2Field(float x, float y);
    static Engine::Vector3 Vector3Field(float x, float y, float z);
    template <Engine::ReflectedEnum E>
    static E EnumField(E value) {
        E result = value;
        for (const auto& entry : Engine::GetEnumInfo<E>().Entries()) {
            const bool on = entry.value == value;
            if (Engine::Gui::Toggle(on, " " + entry.name) && !on) result = entry.value;
        }
        return result;
    }

    /// The value in fixed-point notation with two decimals ("1.50").
    static std::string Fixed2(double value);
    /// A whole text as a number (surrounding blanks allowed); false when it is not one.
    static bool ParseFloat(std::string_view text, float& value);
    static bool ParseInt(std::string_view text, int& value);
};

}  // namespace Corvane
