/*
 * Shows and hides a panel by switching its scene object, doing nothing when there is none.
 */
#include <corvane/framework/UI/UIPanel.h>

#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane {

void UIPanel::Show() {
    if (auto* object = sceneObject()) object->SetActive(true);
}

void UIPanel::Hide() {
    if (auto* object = sceneObject()) object->SetActive(false);
}

}  // namespace Corvane

ENGINE_TYPE("Corvane", Corvane::UIPanel, Corvane::Entity);
