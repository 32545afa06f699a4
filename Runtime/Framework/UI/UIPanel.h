#pragma once
// UIPanel: the base of every UI panel, a behaviour on the root of the panel's template. Its class
// is the key the UI manager keeps it under (one panel per class), and its two settings (read by
// everyone, set by the panel itself or its template) say under which layer container of the
// canvas it goes and whether it is frozen or survives the manager's Clear. Showing and hiding
// activate and deactivate its scene object; panels may extend both. When created it injects its
// marked fields like every entity.
//
//     class LoginPanel : public Corvane::UIPanel { ... };
//     ENGINE_TYPE("Assembly-CSharp", Game::LoginPanel, Corvane::UIPanel);
//     // template "Prefabs/LoginPanel": {"name": "LoginPanel", "components":
//     //     [{"type": "Game.LoginPanel", "fields": {"layer": 2}}]}   (2: UILayer::Middle)
#include <corvane/framework/BaseKit/IPanel.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class UIPanel : public Entity, public Interface::IPanel {
public:
    using ReflectedBases = Engine::Bases<Entity, Engine::Behaviour, Engine::Component, Engine::Object,
                                         Interface::IEntity, Interface::IPanel>;

    static void Reflect(Engine::TypeBuilder<UIPanel>& type) {
        type.Field("layer", &UIPanel::panelLayer, Engine::MemberAccess::Protected)
            .Field("state", &UIPanel::panelState, Engine::MemberAccess::Protected);
    }

    [[nodiscard]] UILayer layer() const override { return panelLayer; }
    [[nodiscard]] UIState state() const override { return panelState; }
    [[nodiscard]] Engine::Transform* transform() const override { return Entity::transform(); }
    [[nodiscard]] Engine::SceneObject* sceneObject() const override { return Entity::sceneObject(); }
    /// Activates the panel's scene object.
    void Show() override;
    /// Deactivates it.
    void Hide() override;

protected:
    UILayer panelLayer = UILayer::Normal;
    UIState panelState = UIState::Common;
};

}  // namespace Corvane
