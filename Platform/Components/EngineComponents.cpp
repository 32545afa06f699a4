#include <corvane/platform/Components/EngineComponents.h>

#include <corvane/platform/Animation/Animator.h>
#include <corvane/platform/Audio/AudioListener.h>
#include <corvane/platform/Audio/AudioSource.h>
#include <corvane/platform/Components/BoxCollider.h>
#include <corvane/platform/Components/Camera.h>
#include <corvane/platform/Components/CapsuleCollider.h>
#include <corvane/platform/Components/CharacterController.h>
#include <corvane/platform/Components/Light.h>
#include <corvane/platform/Components/MeshCollider.h>
#include <corvane/platform/Components/MeshFilter.h>
#include <corvane/platform/Components/MeshRenderer.h>
#include <corvane/platform/Components/ParticleSystem.h>
#include <corvane/platform/Components/RigidBody.h>
#include <corvane/platform/Components/SkinnedMeshRenderer.h>
#include <corvane/platform/Components/SphereCollider.h>
#include <corvane/platform/Components/TextMesh.h>
#include <corvane/platform/Components/TimelineDirector.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/UI/Button.h>
#include <corvane/platform/UI/EventTrigger.h>
#include <corvane/platform/UI/Image.h>
#include <corvane/platform/UI/InputField.h>
#include <corvane/platform/UI/Slider.h>
#include <corvane/platform/UI/Text.h>
#include <corvane/platform/UI/Toggle.h>

namespace Engine {

// #T turns the argument into text and the adjacent literals join, so Animator is passed as
// "Engine::Animator". Renaming a class therefore also changes the name it is registered under.
#define ENGINE_COMPONENT(T) Reflection::Register<T, Component>("Engine", "Engine::" #T)

void RegisterEngineComponents() {
    // A function-local static is initialized once, even if several threads make the first call
    // together, so later calls skip the whole list. A new kind needs its include above and a line
    // here.
    static const bool done = [] {
        ENGINE_COMPONENT(Animator);
        ENGINE_COMPONENT(AudioListener);
        ENGINE_COMPONENT(AudioSource);
        ENGINE_COMPONENT(BoxCollider);
        ENGINE_COMPONENT(Button);
        ENGINE_COMPONENT(Camera);
        ENGINE_COMPONENT(CapsuleCollider);
        ENGINE_COMPONENT(CharacterController);
        ENGINE_COMPONENT(EventTrigger);
        ENGINE_COMPONENT(Image);
        ENGINE_COMPONENT(InputField);
        ENGINE_COMPONENT(Light);
        ENGINE_COMPONENT(MeshCollider);
        ENGINE_COMPONENT(MeshFilter);
        ENGINE_COMPONENT(MeshRenderer);
        ENGINE_COMPONENT(ParticleSystem);
        ENGINE_COMPONENT(RigidBody);
        ENGINE_COMPONENT(SkinnedMeshRenderer);
        ENGINE_COMPONENT(Slider);
        ENGINE_COMPONENT(SphereCollider);
        ENGINE_COMPONENT(Text);
        ENGINE_COMPONENT(TextMesh);
        ENGINE_COMPONENT(TimelineDirector);
        ENGINE_COMPONENT(Toggle);
        return true;
    }();
    (void)done;
}

#undef ENGINE_COMPONENT

}  // namespace Engine
