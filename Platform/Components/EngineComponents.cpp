/*
 * Enters the built-in component kinds in the reflection registry, each with Component as its
 * registered base and Engine as its assembly. Registration happens on the first call of the one
 * function here, not at program start, so that call has to come before a lookup that relies on it.
 */
#include "Platform/Components/EngineComponents.h"

#include "Platform/Animation/Animator.h"
#include "Platform/Audio/AudioListener.h"
#include "Platform/Audio/AudioSource.h"
#include "Platform/Components/BoxCollider.h"
#include "Platform/Components/Camera.h"
#include "Platform/Components/CapsuleCollider.h"
#include "Platform/Components/CharacterController.h"
#include "Platform/Components/Light.h"
#include "Platform/Components/MeshCollider.h"
#include "Platform/Components/MeshFilter.h"
#include "Platform/Components/MeshRenderer.h"
#include "Platform/Components/ParticleSystem.h"
#include "Platform/Components/RigidBody.h"
#include "Platform/Components/SkinnedMeshRenderer.h"
#include "Platform/Components/SphereCollider.h"
#include "Platform/Components/TextMesh.h"
#include "Platform/Components/TimelineDirector.h"
#include "Platform/Reflection/Reflection.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/Text.h"
#include "Platform/UI/Toggle.h"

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
