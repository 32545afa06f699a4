/*
 * Draws all three playback buttons on every pass and lets the director's state decide whether a
 * click on Play or Pause has an effect.
 */
#pragma once
// DebugPlayableDirector: the inspector of a timeline director: enabled, play controls, duration and wrap mode.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/TimelineDirector.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugPlayableDirector : public DebugComponent<Engine::TimelineDirector> {
public:
    static void Reflect(Engine::TypeBuilder<DebugPlayableDirector>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::TimelineDirector)));
    }

protected:
    void OnSceneWindow(Engine::TimelineDirector& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        Engine::Gui::BeginHorizontal();
        // The button call must stay on the left of &&: it draws the button, and with the state
        // test first the button would vanish whenever that test failed.
        if (Engine::Gui::Button("Play") && t.state() == Engine::PlayState::Stopped) t.Play();
        if (Engine::Gui::Button("Pause") && t.state() == Engine::PlayState::Playing) t.Pause();
        if (Engine::Gui::Button("Stop")) t.Stop();
        Engine::Gui::EndHorizontal();
        Label("Duration: " + DebugSetting::Fixed2(t.duration));
        // Calls EnumField directly rather than EnumRow, so the wrap mode has no label.
        t.wrapMode = DebugSetting::EnumField(t.wrapMode);
    }
};

}  // namespace Corvane
