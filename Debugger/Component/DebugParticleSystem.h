/*
 * Controls playback from buttons chosen by the system's current state, then shows the live count
 * and the loop setting. No enabled toggle is drawn, so the content colour is left as it was.
 */
#pragma once
// DebugParticleSystem: the inspector of a particle system: play controls, live particles and loop.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/ParticleSystem.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugParticleSystem : public DebugComponent<Engine::ParticleSystem> {
public:
    static void Reflect(Engine::TypeBuilder<DebugParticleSystem>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::ParticleSystem)));
    }

protected:
    void OnSceneWindow(Engine::ParticleSystem& t) override {
        Engine::Gui::BeginHorizontal();
        // Pause and Play share one place, and only one of them is drawn in a pass.
        if (t.isPlaying()) {
            if (Engine::Gui::Button("Pause")) t.Pause();
        } else if (Engine::Gui::Button("Play")) {
            t.Play();
        }
        if (Engine::Gui::Button("Restart")) {
            // Stop comes before Play so that a running system is halted before it is started
            // again.
            t.Stop();
            t.Play();
        }
        if (Engine::Gui::Button("Stop")) t.Stop();
        Engine::Gui::EndHorizontal();
        Label("Particles: " + std::to_string(t.particleCount()));
        t.main.loop = Toggle(t.main.loop, " Loop");
    }
};

}  // namespace Corvane
