/*
 * Enters the component inspectors into the reflection registry under the debugger's assembly name.
 * Registration is an explicit call rather than a side effect of static objects, so
 * RegisterDebugComponents must run before anything looks an inspector up.
 */
#include "Debugger/DebugComponents.h"

#include "Debugger/Component/DebugAnimator.h"
#include "Debugger/Component/DebugAudioListener.h"
#include "Debugger/Component/DebugAudioSource.h"
#include "Debugger/Component/DebugBoxCollider.h"
#include "Debugger/Component/DebugButton.h"
#include "Debugger/Component/DebugCamera.h"
#include "Debugger/Component/DebugCapsuleCollider.h"
#include "Debugger/Component/DebugCharacterController.h"
#include "Debugger/Component/DebugImage.h"
#include "Debugger/Component/DebugInputField.h"
#include "Debugger/Component/DebugLight.h"
#include "Debugger/Component/DebugMeshCollider.h"
#include "Debugger/Component/DebugMeshFilter.h"
#include "Debugger/Component/DebugMeshRenderer.h"
#include "Debugger/Component/DebugParticleSystem.h"
#include "Debugger/Component/DebugPlayableDirector.h"
#include "Debugger/Component/DebugRectTransform.h"
#include "Debugger/Component/DebugRigidbody.h"
#include "Debugger/Component/DebugSkinnedMeshRenderer.h"
#include "Debugger/Component/DebugSlider.h"
#include "Debugger/Component/DebugSphereCollider.h"
#include "Debugger/Component/DebugText.h"
#include "Debugger/Component/DebugTextMesh.h"
#include "Debugger/Component/DebugTransform.h"
#include "Platform/Reflection/Reflection.h"

namespace Corvane {

// The # operator turns the argument into text, so DebugLight registers the class DebugLight under
// "Corvane::DebugLight". Pass the bare class name, since a qualified one would put the namespace
// in the text twice.
#define CORVANE_INSPECTOR(T) Engine::Reflection::Register<T>(DebugInspectorAssembly, "Corvane::" #T)

void RegisterDebugComponents() {
    // Initialising a local static runs the lambda on the first call only, and the language makes
    // concurrent callers wait until it finishes. If a registration throws, the static stays
    // uninitialised and the next call starts again from the first line.
    static const bool done = [] {
        // A new inspector needs its include above and a line in this list; including the header
        // alone registers nothing.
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
