/*
 * Draws playback buttons whose choice depends on the source's state at that moment, then writes
 * the remaining settings back in the same pass. Nothing is remembered between passes.
 */
#pragma once
// DebugAudioSource: the inspector of an audio source: clip, play controls, mute, loop and volume.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Audio/AudioSource.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugAudioSource : public DebugComponent<Engine::AudioSource> {
public:
    static void Reflect(Engine::TypeBuilder<DebugAudioSource>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::AudioSource)));
    }

protected:
    void OnSceneWindow(Engine::AudioSource& t) override {
        t.SetEnabled(EnabledToggle(t.enabled()));
        Label("Clip: " + (t.clip.empty() ? std::string("None") : t.clip));
        Engine::Gui::BeginHorizontal();
        // A playing source offers Pause; in any other state the same place holds Play.
        if (t.isPlaying()) {
            if (Engine::Gui::Button("Pause")) t.Pause();
        } else if (Engine::Gui::Button("Play")) {
            // Resumes a paused clip; a stopped one starts from the beginning.
            if (t.isPaused())
                t.UnPause();
            else
                t.Play();
        }
        if (Engine::Gui::Button("Replay")) {
            // Stopping first makes Play begin from the start, even when the clip is playing or
            // paused.
            t.Stop();
            t.Play();
        }
        if (Engine::Gui::Button("Stop")) t.Stop();
        Engine::Gui::EndHorizontal();
        t.mute = Toggle(t.mute, " Mute");
        t.loop = Toggle(t.loop, " Loop");
        t.SetVolume(FloatRow("Volume: ", t.volume()));
        // Reads the volume again after the row above has set it, so both controls edit one value.
        t.SetVolume(Engine::Gui::HorizontalSlider(t.volume(), 0.0f, 1.0f));
    }
};

}  // namespace Corvane
