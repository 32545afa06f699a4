/*
 * Makes the inspector classes known to the reflection system, all under one assembly name. Each
 * class's Reflect adds the attribute that ties it to a component type, so this list only has to
 * name the classes. Calling the function again does nothing once it has succeeded.
 */
#include <corvane/debugger/DebugComponents.h>

#include <corvane/debugger/Component/DebugAnimator.h>
#include <corvane/debugger/Component/DebugAudioListener.h>
#include <corvane/debugger/Component/DebugAudioSource.h>
#include <corvane/debugger/Component/DebugBoxCollider.h>
#include <corvane/debugger/Component/DebugButton.h>
#include <corvane/debugger/Component/DebugCamera.h>
#include <corvane/debugger/Component/DebugCapsuleCollider.h>
#include <corvane/debugger/Component/DebugCharacterController.h>
#include <corvane/debugger/Component/DebugImage.h>
#include <corvane/debugger/Component/DebugInputField.h>
#include <corvane/debugger/Component/DebugLight.h>
#include <corvane/debugger/Component/DebugMeshCollider.h>
#include <corvane/debugger/Component/DebugMeshFilter.h>
#include <corvane/debugger/Component/DebugMeshRenderer.h>
#include <corvane/debugger/Component/DebugParticleSystem.h>
#include <corvane/debugger/Component/DebugPlayableDirector.h>
#include <corvane/debugger/Component/DebugRectTransform.h>
#include <corvane/debugger/Component/DebugRigidbody.h>
#include <corvane/debugger/Component/DebugSkinnedMeshRenderer.h>
#include <corvane/debugger/Component/DebugSlider.h>
#include <corvane/debugger/Component/DebugSphereCollider.h>
#include <corvane/debugger/Component/DebugText.h>
#include <corvane/debugger/Component/DebugTextMesh.h>
#include <corvane/debugger/Component/DebugTransform.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane {

// The # operator turns the argument into text, which joins the literal before it: DebugAnimator is
// registered as "Corvane::DebugAnimator". Renaming a class therefore also changes its registered
// name.
#define CORVANE_INSPECTOR(T) Engine::Reflection::Register<T>(DebugInspectorAssembly, "Corvane::" #T)

void RegisterDebugComponents() {
    // A local static is initialised once, even if several threads call at the same time, so the
    // lambda's registrations are not repeated. If one of them throws, the static stays
    // uninitialised and the next call starts again from the first line.
    static const bool done = [] {
        // Including a header registers nothing by itself; a new inspector needs both its include
        // above and a line in this list.
        CORVANE_INSPECTOR(DebugAnimator);
        CORVANE_INSPECTOR(DebugAudioListener);
        CORVANE_INSPECTOR(DebugAudioSource);
        CORVANE_INSPECTOR(DebugBoxCollider);
        CORVANE_INSPECTOR(DebugButton);
        CORVANE_INSPECTOR(DebugCamera);
        CORVANE_INSPECTOR(DebugCapsuleCollider);
        CORVANE_INSPECTOR(DebugCharacterController);
        CORVANE_INSPECTOR(DebugImage);
        CORVANE_INSPECTOR(DebugInputField);
        CORVANE_INSPECTOR(DebugLight);
        CORVANE_INSPECTOR(DebugMeshCollider);
        CORVANE_INSPECTOR(DebugMeshFilter);
        CORVANE_INSPECTOR(DebugMeshRenderer);
        CORVANE_INSPECTOR(DebugParticleSystem);
        CORVANE_INSPECTOR(DebugPlayableDirector);
        CORVANE_INSPECTOR(DebugRectTransform);
        CORVANE_INSPECTOR(DebugRigidbody);
        CORVANE_INSPECTOR(DebugSkinnedMeshRenderer);
        CORVANE_INSPECTOR(DebugSlider);
        CORVANE_INSPECTOR(DebugSphereCollider);
        CORVANE_INSPECTOR(DebugText);
        CORVANE_INSPECTOR(DebugTextMesh);
        CORVANE_INSPECTOR(DebugTransform);
        return true;
    }();
    (void)done;
}

#undef CORVANE_INSPECTOR

}  // namespace Corvane
