/*
 * Registers the inspector classes declared by the headers under Debugger/Inspectors, giving each
 * its qualified name in the debugger's assembly. The work hangs on one function that callers may
 * repeat freely, because a static guard lets the list run through once.
 */
#include "Debugger/DebugInspectors.h"

#include "Debugger/Inspectors/DebugAnimator.h"
#include "Debugger/Inspectors/DebugAudioListener.h"
#include "Debugger/Inspectors/DebugAudioSource.h"
#include "Debugger/Inspectors/DebugBoxCollider.h"
#include "Debugger/Inspectors/DebugButton.h"
#include "Debugger/Inspectors/DebugCamera.h"
#include "Debugger/Inspectors/DebugCapsuleCollider.h"
#include "Debugger/Inspectors/DebugCharacterController.h"
#include "Debugger/Inspectors/DebugImage.h"
#include "Debugger/Inspectors/DebugInputField.h"
#include "Debugger/Inspectors/DebugLight.h"
#include "Debugger/Inspectors/DebugMeshCollider.h"
#include "Debugger/Inspectors/DebugMeshFilter.h"
#include "Debugger/Inspectors/DebugMeshRenderer.h"
#include "Debugger/Inspectors/DebugParticleSystem.h"
#include "Debugger/Inspectors/DebugPlayableDirector.h"
#include "Debugger/Inspectors/DebugRectTransform.h"
#include "Debugger/Inspectors/DebugRigidbody.h"
#include "Debugger/Inspectors/DebugSkinnedMeshRenderer.h"
#include "Debugger/Inspectors/DebugSlider.h"
#include "Debugger/Inspectors/DebugSphereCollider.h"
#include "Debugger/Inspectors/DebugText.h"
#include "Debugger/Inspectors/DebugTextMesh.h"
#include "Debugger/Inspectors/DebugTransform.h"
#include "Platform/Reflection/Reflection.h"

namespace Corvane {

// Builds both the template argument and the registered name from one token, so the two cannot
// drift apart: DebugSlider becomes Register<DebugSlider> with the name "Corvane::DebugSlider".
// Renaming a class therefore also changes the name it is found by.
#define CORVANE_INSPECTOR(T) Engine::Reflection::Register<T>(DebugInspectorAssembly, "Corvane::" #T)

void RegisterDebugInspectors() {
    // The guard is the initialisation of this static, which is thread-safe in C++. The value
    // itself carries no information; it exists so that the lambda has something to initialise.
    static const bool done = [] {
        // Each line instantiates Register for a concrete class, which is why the full class
        // definitions must be included here.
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
