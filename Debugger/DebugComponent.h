#pragma once
// DebugComponent<T>: base of every inspector of components of type T. It keeps the target as a
// handle (an inspector never touches a destroyed component) and offers the rows the inspectors
// share. An inspector holds no state beyond its target; the debugger owns it while its
// component stays selected.
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include <corvane/debugger/DebugSetting.h>
#include <corvane/debugger/IDebugComponent.h>
#include <corvane/platform/Demangle.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Math/Math.h>

namespace Corvane {

template <class T>
class DebugComponent : public IDebugComponent {
public:
    void SetTarget(Engine::Component* component) override {
        T* typed = dynamic_cast<T*>(component);
        if (component && !typed)
            throw std::logic_error("inspector of " + Engine::Demangle(typeid(T).name()) + " given a " +
                                   Engine::Demangle(typeid(*component).name()));
        target = typed;
    }
    void OnSceneWindow() override {
        if (T* component = target.get()) OnSceneWindow(*component);
    }

protected:
    virtual void OnSceneWindow(T& component) = 0;

    /// Content colour white when enabled, half grey when not, then the " Enabled" toggle.
    static bool EnabledToggle(bool enabled) {
        const float c = enabled ? 1.0f : 0.5f;
        Engine::Gui::SetContentColor({c, c, c, 1.0f});
        return Engine::Gui::Toggle(enabled, " Enabled");
    }
    static bool Toggle(bool value, std::string_view label) { return Engine::Gui::Toggle(value, label); }
    static void Label(std::string_view text) { Engine::Gui::Label(text); }
    /// A row: the label, then what `field` draws.
    template <class F>
    static auto Row(std::string_view label, F&& field, float labelWidth = 0.0f) {
        Engine::Gui::BeginHorizontal();
        Engine::Gui::Label(label, {labelWidth, 0.0f});
        auto result = field();
        Engine::Gui::EndHorizontal();
        return result;
    }
    static float FloatRow(std::string_view label, float value, float labelWidth = 0.0f) {
        return Row(
            label, [&] { return DebugSetting::FloatField(value); }, labelWidth);
    }
    static int IntRow(std::string_view label, int value) {
        return Row(label, [&] { return DebugSetting::IntField(value); });
    }
    static Engine::Vector2 Vector2Row(std::string_view label, Engine::Vector2 value, float labelWidth = 0.0f) {
        return Row(
            label, [&] { return DebugSetting::Vector2Field(value.x, value.y); }, labelWidth);
    }
    static Engine::Vector3 Vector3Row(std::string_view label, Engine::Vector3 value, float labelWidth = 0.0f) {
        return Row(
            label, [&] { return DebugSetting::Vector3Field(value.x, value.y, value.z); }, labelWidth);
    }
    template <class E>
    static E EnumRow(std::string_view label, E value) {
        Engine::Gui::Label(label);
        return DebugSetting::EnumField(value);
    }
    /// "Rotation:" with the Euler angles in degrees, each in 0 … 360; an edit is written back as the
    /// rotation of the typed angles. Untouched, the rotation is returned as it was (re-deriving it
    /// from rounded angles every pass would let it drift).
    static Engine::Quaternion RotationRow(const Engine::Quaternion& rotation) {
        Engine::Vector3 euler = glm::eulerAngles(rotation) * 57.29578f;
        for (int i = 0; i < 3; ++i) {
            euler[i] = std::fmod(euler[i], 360.0f);
            if (euler[i] < 0.0f) euler[i] += 360.0f;
        }
        const Engine::Vector3 edited = Vector3Row("Rotation:", euler, 60.0f);
        if (edited == euler) return rotation;
        return Engine::Quaternion(edited * 0.017453292f);
    }
    static std::string TextAreaRow(std::string_view label, const std::string& text) {
        return Row(label, [&] { return Engine::Gui::TextArea(text); });
    }

    Engine::Handle<T> target;
};

}  // namespace Corvane
